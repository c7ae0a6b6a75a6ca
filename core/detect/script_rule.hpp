#pragma once
// Guesses the language from the Unicode script alone, for the scripts that (among the
// languages we detect) belong to one language: Hangul, Japanese kana, Han, Thai, Hebrew, Greek.

#include <optional>
#include <string_view>

#include "detect/identifier.hpp"

namespace detect {

// Nothing when no such script holds more than half of the text's letters.
// The confidence is that script's share of the letters.
std::optional<Guess> guess_by_script(std::string_view text);

// True when the text holds a letter of any script: a character that belongs to some language,
// unlike digits, punctuation, symbols, marks and emoji, which say nothing of one.
bool has_letters(std::string_view text);

}  // namespace detect
