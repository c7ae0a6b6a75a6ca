#pragma once
// Tells a double press of the copy chord from single ones. It sees only the times of matching
// presses, so its rules hold whatever produces the presses.

#include <cstdint>
#include <optional>

namespace hotkey {

class PressDetector {
public:
    // Two presses at most `window_ms` apart make a double press.
    explicit PressDetector(std::uint64_t window_ms) : window_ms_(window_ms) {}

    // A matching press at `now_ms` (milliseconds since a fixed base instant). True when it
    // completes a double press; the pair is then used up, so a third press starts afresh.
    // Otherwise this press becomes the first of a possible pair.
    bool press(std::uint64_t now_ms);

private:
    std::uint64_t window_ms_;
    std::optional<std::uint64_t> first_;
};

}  // namespace hotkey
