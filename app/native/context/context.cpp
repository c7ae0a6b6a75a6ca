#include "context/context.hpp"

#include "context/window_icon.hpp"

namespace context {

namespace {

constexpr std::string_view version_text = ORVANE_VERSION;
constexpr auto parsed_version = parse_semver(version_text);
static_assert(parsed_version.has_value(), "the application version must be a semantic version");

constexpr std::string_view update_feed = ORVANE_UPDATE_FEED;
static_assert(update_feed.starts_with("https://"), "the update feed must be fetched over HTTPS");

constexpr int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes padded base64 into `out`; the number of bytes, or -1 for text that is not base64 or
// does not fit.
template <std::size_t N>
constexpr long decode_base64(std::string_view text, std::array<char, N>& out) {
    if (text.empty() || text.size() % 4 != 0) return -1;
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        unsigned bits = 0;
        int pads = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            int value = base64_value(c);
            if (c == '=' && last && j >= 2 && (j == 3 || text[i + 3] == '=')) {
                ++pads;
                value = 0;
            } else if (value < 0 || pads > 0) {
                return -1;
            }
            bits = (bits << 6) | static_cast<unsigned>(value);
        }
        for (int k = 0; k < 3 - pads; ++k) {
            if (length >= N) return -1;
            out[length++] = static_cast<char>((bits >> (16 - 8 * k)) & 0xff);
        }
    }
    return static_cast<long>(length);
}

// The form the updater reads: base64 of a minisign public-key file, that is an untrusted
// comment line, then the base64 of 42 bytes beginning "Ed" (algorithm, key id, key).
constexpr bool is_minisign_public_key_file(std::string_view setting) {
    std::array<char, 512> file{};
    long size = decode_base64(setting, file);
    if (size < 0) return false;
    std::string_view text(file.data(), static_cast<std::size_t>(size));
    if (!text.starts_with("untrusted comment:")) return false;
    auto end_of_comment = text.find('\n');
    if (end_of_comment == std::string_view::npos) return false;
    std::string_view key_line = text.substr(end_of_comment + 1);
    key_line = key_line.substr(0, key_line.find('\n'));
    if (key_line.ends_with('\r')) key_line.remove_suffix(1);
    std::array<char, 64> key{};
    return decode_base64(key_line, key) == 42 && key[0] == 'E' && key[1] == 'd';
}

constexpr std::string_view update_pubkey = ORVANE_UPDATE_PUBKEY;
static_assert(is_minisign_public_key_file(update_pubkey),
              "the update public key must be the base64 text of a minisign public-key file");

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
                .min_width = 700,
                .min_height = 450,
                .resizable = true,
            },
        .content_security_policy = policy,
        .updater = {.endpoints = {update_feed}, .pubkey = update_pubkey},
        .window_icon = window_icon,
    };
    return context;
}

}  // namespace context
