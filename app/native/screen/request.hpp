#pragma once
// One request to the screen-overlay worker, and the line an overlay reads it from.

#include <cstdint>
#include <optional>
#include <string>

namespace screen {

struct Request {
    // Who asked ("hotkey", "app screen translation", "test shortcut"); only logged.
    const char* source = "";
    // The target language when the caller names one; absent: the overlay chooses.
    std::optional<std::string> text;
    // Microseconds since the Unix epoch when the request was made.
    std::uint64_t at = 0;
};

// ["zh",1700000000000000] or [null,1700000000000000] and a line feed: compact JSON, the text with
// standard JSON escaping (bytes that are not UTF-8 replaced).
std::string request_line(const Request& request);

// Microseconds since the Unix epoch; 0 when the clock reads earlier than the epoch.
std::uint64_t now_micros();

}  // namespace screen
