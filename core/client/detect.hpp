#pragma once
// The language of a text, as one of the codes the translation routes use.

#include <optional>
#include <string>
#include <string_view>

#include "detect/identifier.hpp"

namespace client {

// A two-letter code ("en", "zh", "no", ...), the identifier's three-letter code for a language
// outside that set ("afr"), or "auto" when the text is blank or the answer too unsure.
// Never fails; any thread may call it.
std::string detect_lang(std::string_view text);

// The same with another identifier in place of the built-in one.
std::string detect_lang(std::string_view text, const detect::Identifier& identify);

// The identifier's best guess at the language of a text too short for detect_lang to decide
// ("Hello", "Merci"), however unsure, as detect_lang would name it; nothing when it has no
// guess at all (a blank text, digits, an emoji). For callers that can check the guess against
// what they are able to do with it. Never fails; any thread may call it.
std::optional<std::string> guess_lang(std::string_view text);
std::optional<std::string> guess_lang(std::string_view text, const detect::Identifier& identify);

}  // namespace client
