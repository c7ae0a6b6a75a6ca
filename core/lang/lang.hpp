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

// True when the text is letters in hyphen-joined groups ("fr", "zh-tw", "ZH-TW"), nothing else:
// for values passed on to a helper's command line unchanged, where a leading "-" would read as an
// option.
bool is_language_code(std::string_view text);

// The English name of an exactly matching code ("zh-tw" -> "Traditional Chinese"), or nothing.
std::optional<std::string> lang_name(std::string_view code);

}  // namespace lang
