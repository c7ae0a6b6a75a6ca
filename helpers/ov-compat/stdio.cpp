#include "stdio.hpp"

#include <cstdio>
#include <iostream>
#include <string>

#include "util/json_guard.hpp"

namespace compat_server {

namespace {

enum class Line { Read, TooLong, End };

// Reads one line (without its "\n") into `line`, keeping at most `limit` bytes: the rest of a
// longer line is read and dropped, so a client can make the server hold no more than that.
Line read_line(std::streambuf& in, std::string& line, std::size_t limit) {
    line.clear();
    bool too_long = false;
    for (;;) {
        int c = in.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            if (line.empty() && !too_long) return Line::End;
            break;
        }
        if (c == '\n') break;
        if (line.size() < limit) {
            line.push_back(static_cast<char>(c));
        } else {
            too_long = true;
        }
    }
    return too_long ? Line::TooLong : Line::Read;
}

}  // namespace

void serve_stdio(Api& api) {
    std::string line;
    // One message is held to the size of a request body over HTTP.
    for (Line got; (got = read_line(*std::cin.rdbuf(), line, kMaxBody)) != Line::End;) {
        std::optional<nlohmann::ordered_json> answer;
        if (got == Line::TooLong) {
            answer = rpc_error(nullptr, -32700, "Parse error: the message is larger than 128 KiB");
        } else {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            // Nesting is bounded before the reader builds anything: answering or dropping a
            // deeply nested value would recurse once per level.
            nlohmann::json message(nlohmann::json::value_t::discarded);
            if (util::json_nesting_within(line)) message = nlohmann::json::parse(line, nullptr, false);
            answer = message.is_discarded() ? std::optional(rpc_error(nullptr, -32700, "Parse error")) : api.rpc(message);
        }
        if (!answer) continue;
        std::cout << answer->dump() << '\n' << std::flush;
    }
}

}  // namespace compat_server
