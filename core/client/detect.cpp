#include "client/detect.hpp"

#include <array>
#include <utility>

#include "detect/cld2_identifier.hpp"
#include "util/text.hpp"

namespace client {

namespace {

// Longer texts add nothing to the verdict and only cost time.
constexpr std::size_t kMaxChars = 400;
// From this length on, the identifier's answer is taken whatever its confidence.
constexpr std::size_t kLongEnough = 25;
constexpr double kSureEnough = 0.5;

// The identifier's ISO 639-3 codes for the languages the routes translate.
constexpr std::array<std::pair<std::string_view, std::string_view>, 46> kCodes{{
    {"eng", "en"}, {"spa", "es"}, {"cmn", "zh"}, {"kor", "ko"}, {"fra", "fr"}, {"jpn", "ja"},
    {"deu", "de"}, {"ita", "it"}, {"rus", "ru"}, {"por", "pt"}, {"ara", "ar"}, {"hin", "hi"},
    {"nld", "nl"}, {"pol", "pl"}, {"tur", "tr"}, {"vie", "vi"}, {"tha", "th"}, {"ind", "id"},
    {"swe", "sv"}, {"ukr", "uk"}, {"heb", "he"}, {"ell", "el"}, {"ces", "cs"}, {"ron", "ro"},
    {"hun", "hu"}, {"fin", "fi"}, {"dan", "da"}, {"nob", "no"}, {"nno", "no"}, {"zsm", "ms"},
    {"pes", "fa"}, {"ben", "bn"}, {"tam", "ta"}, {"urd", "ur"}, {"swh", "sw"}, {"tgl", "tl"},
    {"cat", "ca"}, {"slk", "sk"}, {"bul", "bg"}, {"hrv", "hr"}, {"srp", "sr"}, {"lit", "lt"},
    {"lav", "lv"}, {"est", "et"}, {"slv", "sl"}, {"isl", "is"},
}};

std::string route_code(const std::string& iso639_3) {
    for (const auto& [three, two] : kCodes) {
        if (three == iso639_3) return std::string(two);
    }
    return iso639_3;
}

// The trimmed text, cut to kMaxChars characters.
std::string sample_of(std::string_view text) {
    std::string_view trimmed = util::trim(text);
    // A text of at most kMaxChars bytes has at most kMaxChars characters: nothing to cut.
    std::string cut = trimmed.size() <= kMaxChars ? std::string(trimmed) : util::first_chars(trimmed, kMaxChars);
    return std::string(util::trim(cut));
}

}  // namespace

std::string detect_lang(std::string_view text) { return detect_lang(text, detect::cld2_identify); }

std::string detect_lang(std::string_view text, const detect::Identifier& identify) {
    std::string sample = sample_of(text);
    if (sample.empty()) return "auto";
    auto guess = identify(sample);
    if (!guess) return "auto";
    if (guess->confidence < kSureEnough && util::char_count(sample) < kLongEnough) return "auto";
    return route_code(guess->iso639_3);
}

std::optional<std::string> guess_lang(std::string_view text) { return guess_lang(text, detect::cld2_identify); }

std::optional<std::string> guess_lang(std::string_view text, const detect::Identifier& identify) {
    std::string sample = sample_of(text);
    if (sample.empty()) return std::nullopt;
    auto guess = identify(sample);
    if (!guess) return std::nullopt;
    return route_code(guess->iso639_3);
}

}  // namespace client
