#pragma once
// The requests of the page's Voxen tab, apart from the socket:
//
//   GET  /v1/hello?nonce=N       {"hmac": HMAC-SHA256 of N under the key}; proves the key unsent
//   GET  /v1/status              {"settings": the stored settings or {}, "count": 0}
//   POST /v1/link/{channel}      503: linking needs the messaging service, out of reach from here
//   POST /v1/unlink/{channel}    {}
//   POST /v1/settings            {}; the settings object is kept in the data folder
//   GET  /v1/chats               {"chats": []}
//
// Everything but /v1/hello and preflights needs "Authorization: Bearer KEY"; /v1/chats also
// takes the key as the query member "key" (the one address the page shows with it). Errors are
// {"error": text}. WhatsApp and Telegram cannot be reached from this computer, so no channel is
// ever linked and no note is ever transcribed.

#include <cstdint>
#include <string>

#include "request.hpp"
#include "request_checks.hpp"
#include "settings_store.hpp"

namespace voxen_server {

inline constexpr std::size_t kMaxBody = 64 * 1024;

class VoxenApi {
public:
    VoxenApi(std::string key, std::uint16_t port, SettingsStore& store);

    // Any thread, several at once.
    loopback::Reply handle(const loopback::Request& request);

private:
    std::string key_;
    loopback::Served served_;
    SettingsStore& store_;
};

}  // namespace voxen_server
