/*
 * Settles which account server address is used and derives the service addresses from it.
 * base_in_force takes the override if there is one and unusable_base finds nothing against it, and
 * otherwise falls back to the address set by the build. The address functions work on whatever
 * base the caller passes. The only state kept is the set of refused values already reported.
 */
#include "account/base.hpp"

#include <cstdio>
#include <mutex>
#include <set>

#include "util/text.hpp"

#ifndef ORVANE_ACCOUNT_BASE
#error "ORVANE_ACCOUNT_BASE is set by the build (app/CMakeLists.txt)"
#endif

namespace account {

namespace {

constexpr const char* kSwitch = "OV_ACCOUNT_BASE";

// With no slash, at sign or bracket in the set, a path, user name or bracketed IPv6 address after
// the scheme is refused.
bool host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Says once per distinct value why an override is ignored.
void say_ignored(const std::string& value, const std::string& why) {
    // Shared by all callers, so the lock covers both the lookup and the message.
    static std::mutex lock;
    static std::set<std::string> said;
    std::lock_guard guard(lock);
    if (said.insert(value).second) std::fprintf(stderr, "orvane: ignoring %s: %s\n", kSwitch, why.c_str());
}

}  // namespace

std::string_view built_in_base() { return ORVANE_ACCOUNT_BASE; }

// The result reads in reverse: nothing means the base is usable, a text says why it is not.
std::optional<std::string> unusable_base(std::string_view base) {
    bool plain = false;
    std::string_view rest;
    if (base.starts_with("https://")) {
        rest = base.substr(8);
    } else if (base.starts_with("http://")) {
        plain = true;
        rest = base.substr(7);
    } else {
        return "it is not an https address";
    }
    // Without a colon the position is npos, and substr then takes all of rest as the host.
    auto colon = rest.find(':');
    std::string_view host = rest.substr(0, colon);
    if (host.empty()) return "it names no host";
    for (char c : host) {
        if (!host_char(c)) return "only a host and an optional port may follow the scheme";
    }
    if (colon != std::string_view::npos) {
        std::string_view port = rest.substr(colon + 1);
        // Five digits at most keep the sum below 100000, so it cannot overflow; 99999 passes here
        // and fails the range test below.
        if (port.empty() || port.size() > 5) return "its port is not a number from 1 to 65535";
        unsigned long number = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return "only a host and an optional port may follow the scheme";
            number = number * 10 + static_cast<unsigned long>(c - '0');
        }
        if (number == 0 || number > 65535) return "its port is not a number from 1 to 65535";
    }
    if (plain && host != "127.0.0.1" && host != "localhost") return "plain http is allowed only on 127.0.0.1 or localhost";
    return std::nullopt;
}

std::string base_in_force(bool overrides_allowed) {
    auto value = util::test_switch(kSwitch, overrides_allowed);
    if (!value) return std::string(built_in_base());
    if (auto why = unusable_base(*value)) {
        say_ignored(*value, *why);
        return std::string(built_in_base());
    }
    return *value;
}

std::string seoul_address(std::string_view base) { return std::string(base) + "/ov/seoul/v1"; }

std::string relay_address(std::string_view base) { return std::string(base) + "/ov/v1"; }

// Only base_url is trimmed, so base must come without a final slash. BASE/ov/v1// matches,
// BASE/ov/v1/chat does not.
bool is_account_address(std::string_view base_url, std::string_view base) {
    std::string_view url = util::trim(base_url);
    while (url.ends_with('/')) url.remove_suffix(1);
    return url == seoul_address(base) || url == relay_address(base);
}

}  // namespace account
