#pragma once
// The checks every loopback server of ours makes before it looks at a request's path: a page
// elsewhere (DNS rebinding) or a browser tab of another site must never be served.

#include <cstdint>
#include <optional>
#include <string>

#include "request.hpp"

namespace loopback {

struct Served {
    std::uint16_t port = 0;
    // Listening on every address: Host may also be an IP literal with our port.
    bool lan = false;
    // The one browser origin served (the application's page).
    std::string page_origin = "orvane://localhost";
};

struct Refusal {
    int status = 400;
    std::string text;
};

// Host must be 127.0.0.1, localhost or [::1] (or in LAN mode any IP literal) with our port;
// Origin, when sent, must be the page's. A header sent twice is refused (400) rather than judged
// by one of its values. `check_host` false skips Host (requests the relay carried name the relay).
std::optional<Refusal> check_host_and_origin(const HeaderList& headers, const Served& served, bool check_host = true);

// True when the request's Origin is the page's: its replies then carry the CORS headers.
bool from_page(const HeaderList& headers, const Served& served);

// Access-Control-Allow-Origin (the page's) and Vary: Origin.
void allow_page(HeaderList& reply_headers, const Served& served);

}  // namespace loopback
