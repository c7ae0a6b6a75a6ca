#pragma once
// Telling apart, on the compatibility API's port: nothing, our server, and anything else.

#include <cstdint>
#include <optional>
#include <string>

#include "browser/server_lifecycle.hpp"

namespace compat {

inline constexpr std::uint16_t kPort = 8767;

// 8767, or the port the test switch OV_COMPAT_PORT names (the server reads the same switch).
std::uint16_t compat_port_number();

// "http://127.0.0.1:{port}"
std::string loopback_base();

using browser::PortState;

// Probes GET /health on 127.0.0.1 with a fresh nonce, bounded by 800 ms. Refused: Free. `Ours`
// only for a 2xx JSON object with "ok" true and "proof" the HMAC-SHA256 of the nonce under the
// stored key (none stored: Busy), so a program squatting the port can never pass as ours.
// Blocks; any thread.
PortState compat_port();

// The same against `port` with `key` as the stored key.
PortState probe_port(std::uint16_t port, const std::optional<std::string>& key);

}  // namespace compat
