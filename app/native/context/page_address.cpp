/*
 * Converts between page paths and addresses: a request is checked for the origin, cut at its query
 * or fragment, and only then percent-decoded.
 */
#include "context/page_address.hpp"

#include "util/text.hpp"

namespace context {

namespace {

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: for "%4", i + 2 equals the size, 2, and decoding fails.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = util::hex_digit_value(text[i + 1]);
        int low = util::hex_digit_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, the character "/".
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

std::string page_uri(std::string_view path) {
    return std::string(page_origin) + std::string(path);
}

bool is_page_uri(std::string_view uri) {
    // The slash after the host keeps look-alikes out (orvane://localhost.example/, :port).
    return uri.starts_with(page_origin) && uri.substr(page_origin.size()).starts_with('/');
}

std::optional<std::string> requested_path(std::string_view uri, std::string_view entry) {
    if (!is_page_uri(uri)) return std::nullopt;
    std::string_view path = uri.substr(page_origin.size());
    // Cutting before decoding keeps an escaped "%3F" in the path as a literal "?".
    path = path.substr(0, path.find_first_of("?#"));
    if (path == "/") return std::string(entry);
    return percent_decode(path);
}

}  // namespace context
