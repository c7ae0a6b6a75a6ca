#pragma once
// Language codes as the page and the routes exchange them, and their English names.

#include <optional>
#include <string>
#include <string_view>

namespace lang {

// A validated code: trimmed, lower-cased, only a-z and '-', never empty.
class Lang {
public:
    // Nothing when the text is not a valid code.
    static std::optional<Lang> from_code(std::string_view code);
    const std::string& code() const { return code_; }

private:
    explicit Lang(std::string code) : code_(std::move(code)) {}
    std::string code_;
};

// Whether the text is exactly a language code's form: ASCII letters in groups joined by single
// hyphens ("fr", "zh-tw", "ZH-TW"), nothing trimmed. Such a text can never pass for an option
// or a path where it becomes an argument.
bool is_language_code(std::string_view text);

// The English name of an exactly matching code ("zh-tw" -> "Traditional Chinese"), or nothing.
std::optional<std::string> lang_name(std::string_view code);

}  // namespace lang
