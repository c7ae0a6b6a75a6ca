/*
 * Decides from the Host and Origin headers alone whether a request may be served, and adds the
 * headers that let the page read a reply. An empty result means the request passes; otherwise the
 * Refusal holds the status and text to answer with.
 */
#include "request_checks.hpp"

#include <arpa/inet.h>

#include <string_view>

namespace loopback {

namespace {

bool is_ip_literal(std::string_view name) {
    // inet_pton needs a terminated string, which a view does not promise.
    std::string text(name);
    in_addr v4{};
    in6_addr v6{};
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        return ::inet_pton(AF_INET6, text.substr(1, text.size() - 2).c_str(), &v6) == 1;
    return ::inet_pton(AF_INET, text.c_str(), &v4) == 1;
}

bool host_allowed(std::string_view value, const Served& served) {
    // The last colon splits off the port, since an IPv6 literal has colons of its own:
    // "[::1]:8080" gives "[::1]" and "8080". A bare "[::1]" is refused first, as its last colon
    // lies inside the brackets. A Host without a port never passes.
    auto colon = value.rfind(':');
    if (value.empty() || colon == std::string_view::npos || (value.front() == '[' && value.back() == ']')) return false;
    std::string_view name = value.substr(0, colon);
    if (value.substr(colon + 1) != std::to_string(served.port)) return false;
    if (name == "127.0.0.1" || same_name(name, "localhost") || name == "[::1]") return true;
    return served.lan && is_ip_literal(name);
}

}  // namespace

std::optional<Refusal> check_host_and_origin(const HeaderList& headers, const Served& served, bool check_host) {
    if (check_host && header_count(headers, "Host") > 1) return Refusal{400, "two Host headers"};
    if (header_count(headers, "Origin") > 1) return Refusal{400, "two Origin headers"};
    if (check_host) {
        // A page elsewhere whose name a rebinding DNS points at 127.0.0.1 still sends its own name.
        auto host = header_value(headers, "Host");
        if (!host || !host_allowed(*host, served)) return Refusal{403, "this Host is not served"};
    }
    auto origin = header_value(headers, "Origin");
    // A missing Origin passes, unlike a missing Host. The comparison is exact, case included.
    if (origin && *origin != served.page_origin) return Refusal{403, "this Origin is not served"};
    return std::nullopt;
}

bool from_page(const HeaderList& headers, const Served& served) {
    if (header_count(headers, "Origin") != 1) return false;
    auto origin = header_value(headers, "Origin");
    return origin && *origin == served.page_origin;
}

// Appends without looking for earlier entries, so call it once per reply.
void allow_page(HeaderList& reply_headers, const Served& served) {
    reply_headers.emplace_back("Access-Control-Allow-Origin", served.page_origin);
    reply_headers.emplace_back("Vary", "Origin");
}

}  // namespace loopback
