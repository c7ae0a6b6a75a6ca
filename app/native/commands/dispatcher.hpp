#pragma once
// The one entry point for calls from the page: a command name, its arguments, and exactly one answer.
// Knows nothing of the window: the page bridge and the tests call it the same way.

#include <functional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace commands {

// Raw bytes sent where a JSON argument object was expected.
struct BytesPayload {
    std::string bytes;
};

// What the page sent as arguments.
using Payload = std::variant<nlohmann::json, BytesPayload>;

// A JSON result, or the plain error string the page shows unchanged. Objects keep the order
// their keys were put in, so a record reaches the page with its fields in declaration order and
// JSON printed by a helper keeps the order it was printed in.
using Answer = util::Result<nlohmann::ordered_json, std::string>;

// Called exactly once per call, from the calling thread (main commands, argument errors,
// unknown names) or from a pool thread (async and blocking commands).
using Reply = std::function<void(Answer)>;

// Runs the named command. Unknown names are answered "Command {name} not found".
// Main commands run to completion before this returns; call it from the main thread.
void dispatch(const std::string& name, const Payload& args, Reply reply);

// Dispatches and waits for the answer; for tests, benchmarks and the command-line tool.
Answer dispatch_and_wait(const std::string& name, const Payload& args);

}  // namespace commands
