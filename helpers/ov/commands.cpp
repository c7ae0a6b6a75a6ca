/*
 * Holds the one table of subcommands, from which the usage texts are built, and the helpers that
 * write error lines.
 */
#include "commands.hpp"

#include <ostream>

namespace cli {

const std::vector<Command>& commands() {
    // Built on the first call and kept until exit, so references to its entries stay valid.
    static const std::vector<Command> table = {
        {"detect", "TEXT", detect_command},
        {"translate", "[--to CODE] [--from CODE] [TEXT|-]", translate_command},
        {"models", "", models_command},
    };
    return table;
}

std::string usage_line(const Command& command) {
    std::string line = "ov " + std::string(command.name);
    if (!command.usage.empty()) line += " " + std::string(command.usage);
    return line;
}

void print_error(std::ostream& err, std::string_view message) { err << message << '\n'; }

int usage_error(std::ostream& err, std::string_view name) {
    for (const auto& command : commands()) {
        if (command.name == name) {
            err << "usage: " << usage_line(command) << '\n';
            return 1;
        }
    }
    // A name that is not in the table still gets one line and status 1.
    err << "usage: ov " << name << '\n';
    return 1;
}

}  // namespace cli
