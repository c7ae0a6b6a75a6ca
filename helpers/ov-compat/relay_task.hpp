#pragma once
// One task as the relay hands it out, read as untrusted input: whatever arrives, reading it
// never throws, never builds a deeply nested value and never lets a field of the wrong type or
// size through. A task is an object {"id", "method", "path", "headers", "body" in base64};
// "method" defaults to "GET", "path" to "/", "headers" to none and "body" to empty.

#include <cstddef>
#include <string>
#include <string_view>

#include "api.hpp"

namespace compat_server {

// A whole task (its body in base64 with the headers and path around it) is never larger.
inline constexpr std::size_t kMaxRelayTask = 1024 * 1024;

struct RelayTask {
    // What the reply is posted under: letters, digits and "-._~" (at most 128) other than "."
    // and "..", or a non-negative integer in decimal. Empty when the task names no such id:
    // then nothing can be answered.
    std::string id;
    // Why the task cannot be served ("" when it can); the relay is answered 400 with it.
    std::string problem;
    // The request the task carries, its body decoded; complete only when `problem` is empty.
    ApiRequest request;
    // The body decodes to more than kMaxBody: answered 413 in the endpoint's own form.
    bool body_too_large = false;
};

RelayTask read_relay_task(std::string_view text);

}  // namespace compat_server
