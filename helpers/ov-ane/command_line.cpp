/*
 * Holds the small helpers that commands use to parse language codes and report results: answers go
 * to standard output, usage and errors to standard error. The reporting helpers return the exit
 * code, so a command can return their result directly.
 */
#include "command_line.hpp"

#include <iostream>

#include "lang/lang.hpp"
#include "util/text.hpp"

namespace ov_ane {

int usage() {
    std::cerr << "usage: ov-ane translate TARGET [SOURCE] | languages | status CODE OTHERS | prepare SOURCES TARGETS"
                 " | tts CODE PATH | mic PATH\n";
    return kExitUsage;
}

int exit_with(int code, const std::string& message) {
    std::cerr << "ov-ane: " << message << '\n';
    return code;
}

void print(const nlohmann::ordered_json& value) {
    // Bytes that are not valid UTF-8 become replacement characters; the default handler would
    // throw.
    std::cout << value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

std::optional<std::string> valid_code(std::string_view text) {
    auto code = lang::Lang::from_code(text);
    if (!code) return std::nullopt;
    return code->code();
}

std::optional<std::vector<std::string>> code_list(std::string_view joined) {
    std::vector<std::string> codes;
    while (true) {
        auto comma = joined.find(',');
        // Without a comma, substr takes the whole rest, so the last item is handled before the
        // loop breaks.
        std::string_view item = joined.substr(0, comma);
        if (!util::trim(item).empty()) {
            auto code = valid_code(item);
            if (!code) return std::nullopt;
            codes.push_back(*code);
        }
        if (comma == std::string_view::npos) break;
        joined.remove_prefix(comma + 1);
    }
    return codes;
}

}  // namespace ov_ane
