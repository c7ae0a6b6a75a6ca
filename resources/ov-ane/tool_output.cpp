/*
 * Finds the last line with content by walking back from the end of the decoded text.
 */
#include "tool_output.hpp"

#include "util/text.hpp"

namespace ov_ane {

std::string last_line_or(std::string_view text, std::string_view fallback) {
    std::string decoded = util::utf8_lenient(text);
    // These are views into `decoded`, so the result is copied out before that string goes.
    std::string_view rest(decoded);
    while (!rest.empty()) {
        std::size_t nl = rest.rfind('\n');
        std::string_view line = nl == std::string_view::npos ? rest : rest.substr(nl + 1);
        if (!util::trim(line).empty()) return std::string(util::trim(line));
        if (nl == std::string_view::npos) break;
        rest = rest.substr(0, nl);
    }
    return std::string(fallback);
}

}  // namespace ov_ane
