#pragma once
// The command line of `ov-compat`: "--host ADDR", "--relay", "--mcp-stdio", "--selftest".

#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace compat_server {

struct Options {
    std::optional<std::string> host;
    bool relay = false;
    bool mcp_stdio = false;
    bool selftest = false;
};

// The options, or the one line to print before exiting with status 2.
util::Result<Options, std::string> parse_options(const std::vector<std::string>& args);

}  // namespace compat_server
