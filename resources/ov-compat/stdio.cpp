/*
 * Runs a line loop over standard input: a line that is not blank is parsed, passed to `api.rpc`
 * and its answer flushed out at once.
 */
#include "stdio.hpp"

#include <iostream>
#include <string>

namespace compat_server {

void serve_stdio(Api& api) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
        std::optional<nlohmann::ordered_json> answer =
            message.is_discarded() ? std::optional(rpc_error(nullptr, -32700, "Parse error")) : api.rpc(message);
        // Some messages, such as JSON-RPC notifications, get no answer.
        if (!answer) continue;
        std::cout << answer->dump() << '\n' << std::flush;
    }
}

}  // namespace compat_server
