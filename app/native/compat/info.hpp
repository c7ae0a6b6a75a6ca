#pragma once
// The record the page shows for the compatibility API: addresses, key, the stdio command.

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace compat {

// {"error", "key", "lan", "mcp_stdio", "urls"} (keys sorted). With the port held by a stranger:
// the port-busy text and an empty key, so no key goes to whatever listens there. Otherwise the
// key, made now if none is stored; its failure is the answer. Blocks; any thread.
util::Result<nlohmann::ordered_json, std::string> api_info();

}  // namespace compat
