/*
 * Accepts only text that is a port from end to end: "80" gives 80, while "80x", "+80", "0" and
 * "65536" give nothing.
 */
#include "util/port_text.hpp"

#include <charconv>

namespace util {

std::optional<std::uint16_t> parse_port(std::string_view text) {
    unsigned port = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

}  // namespace util
