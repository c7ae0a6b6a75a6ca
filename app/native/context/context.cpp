#include "context/context.hpp"

#include "context/window_icon.hpp"

namespace context {

namespace {

constexpr std::string_view version_text = ORVANE_VERSION;
constexpr auto parsed_version = parse_semver(version_text);
static_assert(parsed_version.has_value(), "the application version must be a semantic version");

constexpr std::string_view update_feed = ORVANE_UPDATE_FEED;
static_assert(update_feed.starts_with("https://"), "the update feed must be fetched over HTTPS");

constexpr bool is_base64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        bool padding = c == '=' && i + 2 >= text.size();
        if (!alnum && c != '+' && c != '/' && !padding) return false;
    }
    return true;
}

constexpr std::string_view update_pubkey = ORVANE_UPDATE_PUBKEY;
static_assert(is_base64(update_pubkey), "the update public key must be base64 text");

// The page runs with scripts and styles from its own origin only; it may connect to its own
// origin and to the two loopback services it calls itself (the compatibility API on 8767 and
// the Voxen server on 8768). Our page API is added as a user script, which this policy does
// not have to admit by hash.
constexpr std::string_view policy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self' http://127.0.0.1:8767 http://localhost:8767 http://127.0.0.1:8768 "
    "http://localhost:8768;";

}  // namespace

const Context& get() {
    static const Context context{
        .identity =
            {
                .product_name = "Orvane",
                .version_text = version_text,
                .version = *parsed_version,
                .identifier = ORVANE_IDENTIFIER,
                .package_name = "orvane",
            },
        .window =
            {
                .label = "main",
                .entry = "/index.html",
                .title = "Orvane",
                .width = 900,
                .height = 500,
                .resizable = true,
            },
        .content_security_policy = policy,
        .updater = {.endpoints = {update_feed}, .pubkey = update_pubkey},
        .window_icon = window_icon,
    };
    return context;
}

}  // namespace context
