#pragma once
// A fake account server on a free loopback port: the scripted server of fake_http_server.hpp,
// with the online route's chat-completions paths under "/ov/seoul/v1" and "/ov/v1" answering
// from the start, so a translation can be followed through an account endpoint.

#include <string>
#include <string_view>

#include "fakes/fake_http_server.hpp"

namespace fakes {

class FakeAccountServer : public FakeHttpServer {
public:
    // The chat paths answer the translation "seoul" (and "relay"), source "en".
    FakeAccountServer();

    // The account base the application is pointed at (OV_ACCOUNT_BASE).
    std::string base() const { return origin(); }

    // A session reply body with these values (user given when `email` is not empty).
    static std::string session_body(std::string_view access_token, std::string_view refresh_token,
                                    std::string_view email = "", std::string_view plan = "");
};

}  // namespace fakes
