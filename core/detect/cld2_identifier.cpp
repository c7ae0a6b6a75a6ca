#include "detect/cld2_identifier.hpp"

// CLD2's headers use FILE without including <cstdio> themselves.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <climits>
#include <string>

#include "detect/cld2_codes.hpp"
#include "detect/script_rule.hpp"
#include "util/text.hpp"

namespace detect {

namespace {

struct Cld2Answer {
    CLD2::Language language = CLD2::UNKNOWN_LANGUAGE;
    int percent = 0;  // share of the text's letters in that language, 0..100
    bool reliable = false;
};

Cld2Answer ask_cld2(std::string_view text, int flags) {
    CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    CLD2::Language top3[3];
    int percent3[3] = {0, 0, 0};
    double scores3[3];
    int text_bytes = 0;
    Cld2Answer answer;
    answer.language = CLD2::ExtDetectLanguageSummary(text.data(), static_cast<int>(text.size()), true, &hints,
                                                     flags, top3, percent3, scores3, nullptr, &text_bytes,
                                                     &answer.reliable);
    answer.percent = percent3[0];
    return answer;
}

std::optional<Guess> as_guess(const Cld2Answer& answer, double confidence) {
    auto code = iso639_3_of_cld2(CLD2::LanguageCode(answer.language));
    if (!code) return std::nullopt;
    return Guess{std::string(*code), confidence};
}

// CLD2 wants well-formed UTF-8 and an int length; anything else is cleaned up first.
std::string_view usable_text(std::string_view text, std::string& storage) {
    if (!util::is_valid_utf8(text)) {
        storage = util::utf8_lenient(text);
        text = storage;
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        std::size_t end = static_cast<std::size_t>(INT_MAX);
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    return text;
}

}  // namespace

// Confidence, from what CLD2 tells:
// - A reliable answer (CLD2's own verdict, which needs enough text and a clear lead over the
//   runner-up) counts the share of the text in that language: a one-language text gives
//   about 0.95 to 1.
// - Without one, a script that belongs to a single language decides (Hangul, kana, Han,
//   Thai, Hebrew, Greek); the confidence is that script's share of the letters (above 0.5).
//   This is what makes greetings like "你好" or "こんにちは" come out right.
// - Otherwise CLD2's best-effort guess counts at 0.4 of its share, always below 0.5: a
//   short text then stays undecided, and only a longer one takes the guess.
std::optional<Guess> cld2_identify(std::string_view text) {
    std::string storage;
    text = usable_text(text, storage);

    Cld2Answer first = ask_cld2(text, 0);
    if (first.reliable && first.language != CLD2::UNKNOWN_LANGUAGE) {
        if (auto guess = as_guess(first, first.percent / 100.0)) return guess;
    }
    if (auto guess = guess_by_script(text)) return guess;

    Cld2Answer best_effort = ask_cld2(text, CLD2::kCLDFlagBestEffort);
    if (best_effort.language == CLD2::UNKNOWN_LANGUAGE) return std::nullopt;
    return as_guess(best_effort, 0.4 * best_effort.percent / 100.0);
}

}  // namespace detect
