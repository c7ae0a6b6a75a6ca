#include "speech_parts.hpp"

#include <array>

namespace ov_ane {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_letter(char c) { return is_lower(c) || (c >= 'A' && c <= 'Z'); }

// Full stops that need no space after them: the ideographic ones and the Devanagari danda.
constexpr std::array<std::string_view, 4> kWideStops{"\u3002", "\uFF01", "\uFF1F", "\u0964"};

// A stop after a lone letter ("J. Smith", "e.g. this") or a title ("Mr. Smith") ends no
// sentence: the voice reads on without a pause, so no cut belongs there.
bool abbreviation_before(std::string_view text, std::size_t stop) {
    std::size_t begin = stop;
    while (begin > 0 && is_letter(text[begin - 1])) --begin;
    std::string_view word = text.substr(begin, stop - begin);
    if (word.size() == 1) return true;
    for (std::string_view title : {"Mr", "Mrs", "Ms", "Dr", "Prof", "St", "Jr", "Sr", "vs", "etc", "No", "Nr"}) {
        if (word == title) return true;
    }
    return false;
}

// Where the next piece may start, when a sentence or paragraph ends just before `at` (at the
// start of the white space after it): past that white space. Zero when nothing ends there.
std::size_t sentence_end_at(std::string_view text, std::size_t at) {
    for (std::string_view stop : kWideStops) {
        if (at >= stop.size() && text.substr(at - stop.size(), stop.size()) == stop) {
            std::size_t next = at;
            while (next < text.size() && is_space(text[next])) ++next;
            return next < text.size() ? next : 0;
        }
    }
    if (at == 0 || at >= text.size() || !is_space(text[at])) return 0;
    std::size_t next = at;
    int line_ends = 0;
    while (next < text.size() && is_space(text[next])) line_ends += text[next++] == '\n';
    if (next == text.size()) return 0;
    // A blank line ends a paragraph, whatever came before it.
    if (line_ends >= 2) return next;
    // Closing quotes and brackets may follow the stop.
    std::size_t stop = at;
    while (stop > 0 && std::string_view("\"')]").find(text[stop - 1]) != std::string_view::npos) --stop;
    if (stop == 0) return 0;
    char mark = text[stop - 1];
    if (mark != '.' && mark != '!' && mark != '?') return 0;
    // A lower-case word after a stop carries on the same sentence ("approx. ten").
    if (is_lower(text[next])) return 0;
    if (mark == '.' && abbreviation_before(text, stop - 1)) return 0;
    return next;
}

}  // namespace

std::vector<std::string_view> split_at_sentence_ends(std::string_view text, std::size_t parts) {
    std::vector<std::string_view> pieces;
    const std::size_t length = parts > 1 ? text.size() / parts : text.size();
    std::size_t start = 0;
    while (pieces.size() + 1 < parts) {
        std::size_t cut = 0;
        for (std::size_t at = start + length; at < text.size() && cut == 0;) {
            cut = sentence_end_at(text, at);
            if (!is_space(text[at])) {
                ++at;
                continue;
            }
            // A run of white space that ends no sentence where the search meets it ends none
            // further in (no stop stands before those places, and fewer line breaks follow
            // them): the search goes on past the run, so each run is looked through once.
            while (at < text.size() && is_space(text[at])) ++at;
        }
        if (cut == 0) break;
        pieces.push_back(text.substr(start, cut - start));
        start = cut;
    }
    // A cut is always followed by more than white space.
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace ov_ane
