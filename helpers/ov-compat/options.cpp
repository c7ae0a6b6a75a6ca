/*
 * Reads the arguments left to right and stops at the first error; which options are required or
 * take precedence is left to the caller.
 */
#include "options.hpp"

namespace compat_server {

util::Result<Options, std::string> parse_options(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--host") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return util::err(std::string("--host needs an address"));
            // The increment consumes the address, so it is not read as an option; a repeated
            // "--host" replaces the earlier one.
            options.host = args[++i];
        } else if (arg == "--relay") {
            options.relay = true;
        } else if (arg == "--mcp-stdio") {
            options.mcp_stdio = true;
        } else if (arg == "--selftest") {
            options.selftest = true;
        } else {
            return util::err("unknown argument: " + arg);
        }
    }
    return options;
}

}  // namespace compat_server
