/*
 * Keeps the current pause between calls, so after belongs once behind each poll.
 */
#include "poll_pacing.hpp"

#include <algorithm>

namespace compat_server {

std::chrono::milliseconds PollPacing::after(PollOutcome outcome, std::chrono::steady_clock::duration took) {
    const bool relay_working = outcome == PollOutcome::Task || (outcome == PollOutcome::Nothing && took >= kHeld);
    if (relay_working) {
        pause_ = std::chrono::milliseconds(0);
    } else {
        // Doubling zero would stay zero, hence the separate first step: 250, 500, 1000, 2000, then
        // 4000 ms.
        pause_ = pause_ == std::chrono::milliseconds(0) ? kFirstPause : std::min(pause_ * 2, kLongestPause);
    }
    return pause_;
}

}  // namespace compat_server
