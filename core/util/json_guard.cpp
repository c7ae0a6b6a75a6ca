/*
 * Checks the nesting of JSON text by a plain scan before the parser sees it, so that a value too
 * deep to destroy is never built. Parser exceptions are caught and turned into an empty result
 * with a reason.
 */
#include "util/json_guard.hpp"

#include "util/text.hpp"

namespace util {

bool json_nesting_within(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and let later brackets count.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[]]" passes and "[[[" fails at the third bracket.
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth is unsigned, so a stray closing bracket at depth 0 is ignored rather than
            // wrapping it round.
            --depth;
        }
    }
    return true;
}

std::optional<nlohmann::ordered_json> parse_untrusted_json(std::string_view text, std::string* why) {
    if (!json_nesting_within(text)) {
        if (why) *why = "the JSON nests deeper than " + std::to_string(kJsonDepthLimit) + " levels";
        return std::nullopt;
    }
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        if (why) *why = e.what();
        return std::nullopt;
    }
}

std::string excerpt(std::string_view text, std::size_t max_chars) {
    std::string whole = utf8_lenient(text);
    if (char_count(whole) <= max_chars) return whole;
    return first_chars(whole, max_chars) + "…";
}

}  // namespace util
