#include "speech_blanks.hpp"

#include "util/text.hpp"

namespace ov_ane {

namespace {

constexpr std::size_t kLongRun = 64;
constexpr int kMostLineBreaks = 2;

// White space, and the zero-width characters that separate nothing a voice could say: a run of
// them between line breaks would otherwise split a long run into short ones.
bool is_blank(char32_t c) {
    return util::is_unicode_space(c) || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

// The line breaks `c` makes after `previous` in the same run: a carriage return and the line
// feed after it are one, and a paragraph separator is a blank line by itself.
int line_breaks(char32_t c, char32_t previous) {
    if (c == '\n') return previous == '\r' ? 0 : 1;
    if (c == '\r' || c == '\v' || c == '\f' || c == 0x85 || c == 0x2028) return 1;
    if (c == 0x2029) return 2;
    return 0;
}

}  // namespace

std::string long_blank_runs_as_one_break(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        std::size_t characters = 0;
        int breaks = 0;
        char32_t previous = 0;
        for (std::size_t next = i; next < text.size(); i = next) {
            char32_t c = util::utf8_next(text, next);
            if (!is_blank(c)) break;
            breaks += line_breaks(c, previous);
            previous = c;
            ++characters;
        }
        if (i == start) {
            util::utf8_next(text, i);
            kept.append(text.substr(start, i - start));
        } else if (characters < kLongRun && breaks <= kMostLineBreaks) {
            kept.append(text.substr(start, i - start));
        } else {
            kept += breaks >= 2 ? "\n\n" : " ";
        }
    }
    return kept;
}

}  // namespace ov_ane
