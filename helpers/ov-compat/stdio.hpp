#pragma once
// MCP over standard input and output: one JSON-RPC message per line in, one answer per line out.
// A line that is not JSON, nests deeper than util::kJsonDepthLimit or is longer than a request
// body may be (kMaxBody) is answered with a parse error (-32700), and reading goes on.

#include "api.hpp"

namespace compat_server {

// Serves until standard input ends. Diagnostics go to standard error only, so standard output
// carries nothing but answers.
void serve_stdio(Api& api);

}  // namespace compat_server
