#pragma once
// UTF-8 text helpers shared by the core: trimming, counting and cutting by Unicode scalar values.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>


namespace util {

// Decodes UTF-8; invalid bytes become U+FFFD.
std::u32string utf8_decode(std::string_view text);
std::string utf8_encode(std::u32string_view text);
// Decodes the character at byte `i` and moves `i` past it: for callers that keep the bytes as
// they stand. An invalid byte gives U+FFFD and moves `i` by one. `i` must be inside the text.
char32_t utf8_next(std::string_view text, std::size_t& i);

// True for the characters Unicode calls White_Space.
bool is_unicode_space(char32_t c);

// Removes Unicode white space from both ends.
std::string_view trim(std::string_view text);

// The first `count` Unicode scalar values of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count);

// A size for a message: "32 MiB" for whole mebibytes, else "{n} bytes".
std::string size_text(std::size_t bytes);

// Number of Unicode scalar values in a UTF-8 text.
std::size_t char_count(std::string_view text);

// Lower-cases letters whose lower case is ASCII (A-Z and the Kelvin sign); every other
// character is kept. Enough to validate codes made of ASCII letters after full lower-casing.
std::string to_lower_unicode(std::string_view text);

// Replaces invalid UTF-8 with U+FFFD.
std::string utf8_lenient(std::string_view bytes);

// The last line of a program's output that holds more than white space, decoded leniently,
// without its line ending (a line feed, and one carriage return before it) but otherwise as
// written: callers that want it trimmed trim it. Nothing when every line is blank.
std::optional<std::string> last_non_blank_line(std::string_view output);

// The value of one hexadecimal digit (either case), or -1 for any other character.
int hex_digit_value(char c);

// The text with every control character other than the line breaks and tabs (the rest of C0,
// DEL, and C1 but for U+0085, the next-line break) made a space: a voice reading the text stops
// at a NUL and says nothing of what follows, so what is spoken is cleaned first. Everything
// else, invalid bytes too, stays as it is.
std::string controls_as_spaces(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace util
