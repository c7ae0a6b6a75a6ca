#pragma once
// The body of the hotkey's listener thread: wins keyboard access (retrying while there is none),
// then turns double presses of the copy chord into deliveries for the rest of the process.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/key_source.hpp"

namespace hotkey {

inline constexpr const char* kNoAccessLine =
    "orvane: no keyboard access yet (no X server with XInput 2); trying again";
inline constexpr const char* kSubscribeFailedLine = "orvane: failed to subscribe to the X server's raw key events";

struct TapLoopOptions {
    // Two presses at most this far apart are a double press.
    std::uint64_t window_ms = 400;
    // The wait between two attempts to get keyboard access.
    std::chrono::milliseconds retry_pause{3000};
    // Receives each diagnostic line, without its line end.
    std::function<void(const std::string& line)> print_line;
    // Called on the listener thread for each double press; must return at once.
    std::function<void()> start_delivery;
};

// Emits "hotkey-permission" after every failed attempt to open `source` (with the no-access line
// printed before the first) and "hotkey-ready" once it opens; then listens until the source's
// connection breaks. A refused subscription prints its line and returns. Never retries after
// a successful open.
void tap_loop(platform::KeySource& source, const TapLoopOptions& options);

}  // namespace hotkey
