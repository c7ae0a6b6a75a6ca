#include "detect/script_rule.hpp"

#include <array>
#include <cstddef>

#include "util/text.hpp"

namespace detect {

namespace {

enum Script : std::size_t { Hangul, Kana, Han, Thai, Hebrew, Greek, OtherLetter, Neutral, kScriptCount };

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Sorts a character into one of the scripts the rule can decide on, another letter, or a
// character that says nothing about the language (digits, punctuation, symbols, marks, emoji).
Script script_of(char32_t c) {
    if (c < 0x80) return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') ? OtherLetter : Neutral;
    if (in(c, 0xAC00, 0xD7AF) || in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xA960, 0xA97F) ||
        in(c, 0xD7B0, 0xD7FF) || in(c, 0xFFA0, 0xFFDC))
        return Hangul;
    if (in(c, 0x3040, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0xFF66, 0xFF9F) || in(c, 0x1B000, 0x1B16F))
        return Kana;
    if (in(c, 0x4E00, 0x9FFF) || in(c, 0x3400, 0x4DBF) || in(c, 0xF900, 0xFAFF) || in(c, 0x20000, 0x3134F))
        return Han;
    if (in(c, 0x0E00, 0x0E7F)) return Thai;
    if (in(c, 0x0590, 0x05FF) || in(c, 0xFB1D, 0xFB4F)) return Hebrew;
    if (in(c, 0x0370, 0x03FF) || in(c, 0x1F00, 0x1FFF)) return Greek;
    if (in(c, 0x0080, 0x00BF) || c == 0xD7 || c == 0xF7 || in(c, 0x0300, 0x036F) || in(c, 0x2000, 0x2BFF) ||
        in(c, 0x3000, 0x303F) || in(c, 0xFE00, 0xFE6F) || in(c, 0xFF00, 0xFF20) || in(c, 0xFF3B, 0xFF40) ||
        in(c, 0xFF5B, 0xFF65) || in(c, 0x1F000, 0x1FAFF) || in(c, 0xE0000, 0xE007F) || c == 0xFEFF || c == 0xFFFD)
        return Neutral;
    return OtherLetter;
}

}  // namespace

bool has_letters(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (script_of(util::utf8_next(text, i)) != Neutral) return true;
    }
    return false;
}

std::optional<Guess> guess_by_script(std::string_view text) {
    std::array<std::size_t, kScriptCount> count{};
    std::size_t letters = 0;
    for (char32_t c : util::utf8_decode(text)) {
        Script s = script_of(c);
        if (s == Neutral) continue;
        ++count[s];
        ++letters;
    }
    if (letters == 0) return std::nullopt;

    // Han characters belong to Korean and Japanese text too, so they count for those
    // languages once Hangul or kana shows which one it is.
    auto decide = [&](std::size_t share, const char* code) -> std::optional<Guess> {
        if (2 * share <= letters) return std::nullopt;
        return Guess{code, static_cast<double>(share) / static_cast<double>(letters)};
    };
    if (count[Hangul] > 0) return decide(count[Hangul] + count[Han], "kor");
    if (count[Kana] > 0) return decide(count[Kana] + count[Han], "jpn");
    if (auto g = decide(count[Han], "cmn")) return g;
    if (auto g = decide(count[Thai], "tha")) return g;
    if (auto g = decide(count[Hebrew], "heb")) return g;
    return decide(count[Greek], "ell");
}

}  // namespace detect
