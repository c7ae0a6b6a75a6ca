#pragma once
// A TCP port written as text (as a test switch gives it).

#include <cstdint>
#include <optional>
#include <string_view>

namespace util {

// The port when `text` is a whole decimal number from 1 to 65535; otherwise nothing.
std::optional<std::uint16_t> parse_port(std::string_view text);

}  // namespace util
