/*
 * Prints the language detected for its single argument; any other argument count is a usage error.
 */
#include <ostream>

#include "commands.hpp"
#include "client/detect.hpp"

namespace cli {

int detect_command(const Args& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) return usage_error(err, "detect");
    out << client::detect_lang(args[0]) << '\n';
    return 0;
}

}  // namespace cli
