/*
 * Checks language codes and looks up their English names in a fixed table. from_code lower-cases
 * and trims its text first and then checks only the characters, while is_language_code changes
 * nothing and also checks where the hyphens stand.
 */
#include "lang/lang.hpp"

#include <array>
#include <utility>

#include "util/text.hpp"

namespace lang {

std::optional<Lang> Lang::from_code(std::string_view code) {
    std::string lowered = util::to_lower_unicode(util::trim(code));
    if (lowered.empty()) return std::nullopt;
    // Runs on the lowered text, so "ZH-TW" passes as "zh-tw", while "zh_tw" or a digit gives
    // nothing.
    for (char c : lowered) {
        if (c != '-' && (c < 'a' || c > 'z')) return std::nullopt;
    }
    return Lang(std::move(lowered));
}

bool is_language_code(std::string_view text) {
    // True just after a letter, the only place where a hyphen or the end may follow: "zh-tw"
    // passes, while "", "-zh", "zh-" and "zh--tw" fail.
    bool after_letter = false;
    for (char c : text) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) {
            after_letter = true;
        } else if (c == '-' && after_letter) {
            after_letter = false;
        } else {
            return false;
        }
    }
    return after_letter;
}

std::optional<std::string> lang_name(std::string_view code) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 46> kNames{{
        {"zh-tw", "Traditional Chinese"}, {"en", "English"}, {"es", "Spanish"}, {"zh", "Chinese"},
        {"ko", "Korean"}, {"fr", "French"}, {"ja", "Japanese"}, {"de", "German"}, {"it", "Italian"},
        {"ru", "Russian"}, {"pt", "Portuguese"}, {"ar", "Arabic"}, {"hi", "Hindi"}, {"nl", "Dutch"},
        {"pl", "Polish"}, {"tr", "Turkish"}, {"vi", "Vietnamese"}, {"th", "Thai"}, {"id", "Indonesian"},
        {"sv", "Swedish"}, {"uk", "Ukrainian"}, {"he", "Hebrew"}, {"el", "Greek"}, {"cs", "Czech"},
        {"ro", "Romanian"}, {"hu", "Hungarian"}, {"fi", "Finnish"}, {"da", "Danish"}, {"no", "Norwegian"},
        {"ms", "Malay"}, {"fa", "Persian"}, {"bn", "Bengali"}, {"ta", "Tamil"}, {"ur", "Urdu"},
        {"sw", "Swahili"}, {"tl", "Filipino"}, {"ca", "Catalan"}, {"sk", "Slovak"}, {"bg", "Bulgarian"},
        {"hr", "Croatian"}, {"sr", "Serbian"}, {"lt", "Lithuanian"}, {"lv", "Latvian"}, {"et", "Estonian"},
        {"sl", "Slovenian"}, {"is", "Icelandic"},
    }};
    // Compares whole codes with case and without falling back to the language alone: "zh-TW" and
    // "pt-br" both give nothing.
    for (const auto& [c, name] : kNames) {
        if (c == code) return std::string(name);
    }
    return std::nullopt;
}

}  // namespace lang
