#pragma once
// Dotted version texts as lists of numbers, compared piece by piece.

#include <cstdint>
#include <string_view>
#include <vector>

namespace startup {

// Splits at every "."; each piece is an unsigned decimal number with at most one leading "+".
// A piece that is empty, a lone sign, holds any other character or overflows counts as 0,
// so "" gives (0) and "2.beta" gives (2, 0).
std::vector<std::uint64_t> version_numbers(std::string_view text);

// Lexicographic: the first differing number decides; a list that is a prefix of the other is older.
bool is_older(const std::vector<std::uint64_t>& candidate, const std::vector<std::uint64_t>& reference);

}  // namespace startup
