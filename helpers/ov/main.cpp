// `ov COMMAND ARGS...`: runs one subcommand of the core library from the command line.
#include <iostream>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "platform/secret_service_store.hpp"

namespace {

int usage(std::ostream& err) {
    err << "usage:\n";
    for (const auto& command : cli::commands()) err << "  " << cli::usage_line(command) << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(std::cerr);
    // Online endpoints of the account name their token in the keyring.
    platform::install_secret_service_store();
    std::string_view name = argv[1];
    for (const auto& command : cli::commands()) {
        if (command.name != name) continue;
        cli::Args args(argv + 2, argv + argc);
        int status = command.run(args, std::cout, std::cerr);
        // A closed pipe or a full disk must not pass for success.
        if (!std::cout.flush()) {
            cli::print_error(std::cerr, "cannot write the output");
            return 1;
        }
        return status;
    }
    cli::print_error(std::cerr, "unknown command '" + std::string(name) + "'");
    return usage(std::cerr);
}
