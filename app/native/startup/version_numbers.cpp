/*
 * Turns dotted version text into numbers and orders such lists; malformed pieces become 0 rather
 * than errors.
 */
#include "startup/version_numbers.hpp"

#include <algorithm>
#include <limits>

namespace startup {

namespace {

std::uint64_t piece_value(std::string_view piece) {
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return 0;
    std::uint64_t value = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (char c : piece) {
        if (c < '0' || c > '9') return 0;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value cannot wrap: after 1844674407370955161 a 5 still
        // fits, a 6 makes the piece 0.
        if (value > (max - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::vector<std::uint64_t> version_numbers(std::string_view text) {
    std::vector<std::uint64_t> numbers;
    for (;;) {
        auto dot = text.find('.');
        numbers.push_back(piece_value(text.substr(0, dot)));
        if (dot == std::string_view::npos) return numbers;
        // A dot at the end leaves empty text for one more round, so "1." gives (1, 0).
        text.remove_prefix(dot + 1);
    }
}

// (2, 7) is older than (2, 7, 0), and equal lists are not older.
bool is_older(const std::vector<std::uint64_t>& candidate, const std::vector<std::uint64_t>& reference) {
    return std::lexicographical_compare(candidate.begin(), candidate.end(), reference.begin(), reference.end());
}

}  // namespace startup
