#pragma once
// The subcommands of `ov`. Each lives in its own file and is listed once in commands.cpp.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The arguments after the command's name. Output goes to `out`; errors go to `err` as one
// line each. Returns the exit status: 0 on success, 1 on a usage error or a failure.
using Args = std::vector<std::string>;
using CommandFn = int (*)(const Args& args, std::ostream& out, std::ostream& err);

struct Command {
    std::string_view name;
    // The arguments as the usage line shows them, e.g. "TEXT".
    std::string_view usage;
    CommandFn run;
};

const std::vector<Command>& commands();

// "ov {name} {usage}", e.g. "ov detect TEXT"; just "ov models" when it takes no arguments.
std::string usage_line(const Command& command);

// Writes the message alone as one line, as the failure's own text: callers (helper scripts,
// the page behind them) show it unchanged.
void print_error(std::ostream& err, std::string_view message);
// Writes the usage line of the command `name` ("usage: ov detect TEXT") and returns 1,
// the status of a usage error.
int usage_error(std::ostream& err, std::string_view name);

int detect_command(const Args& args, std::ostream& out, std::ostream& err);
int translate_command(const Args& args, std::ostream& out, std::ostream& err);
int models_command(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace cli
