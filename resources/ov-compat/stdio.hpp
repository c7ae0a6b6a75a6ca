#pragma once
// MCP over standard input and output: one JSON-RPC message per line in, one answer per line out.

#include "api.hpp"

namespace compat_server {

// Serves until standard input ends. Diagnostics go to standard error only, so standard output
// carries nothing but answers.
void serve_stdio(Api& api);

}  // namespace compat_server
