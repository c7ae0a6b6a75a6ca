#include "hotkey/press_detector.hpp"

namespace hotkey {

bool PressDetector::press(std::uint64_t now_ms) {
    if (first_) {
        // A clock reading earlier than the remembered press counts as no time at all.
        std::uint64_t elapsed = now_ms > *first_ ? now_ms - *first_ : 0;
        if (elapsed <= window_ms_) {
            first_.reset();
            return true;
        }
    }
    first_ = now_ms;
    return false;
}

}  // namespace hotkey
