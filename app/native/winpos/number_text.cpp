#include "winpos/number_text.hpp"

#include <charconv>

namespace winpos {

std::string number_text(double value) {
    // Fixed notation without a precision is the shortest plain decimal that round-trips
    // (1000000, not 1e+06). The longest such text (around 5e-324) needs some 330 characters.
    char buffer[512];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

}  // namespace winpos
