#pragma once
// How long the relay client waits before it asks the relay for the next task. Each ask is a
// long poll, which the relay holds until it has a task for us. A relay that answers at once
// with nothing, or fails, would otherwise be asked again straight away, the token with every
// request, thousands of times a second. So each such answer doubles the pause, from a quarter
// of a second up to four seconds, and only a task or a poll the relay held for a while (the
// relay working as it should) brings it back to none. Reconnecting leaves the pause as it is.

#include <chrono>

namespace compat_server {

enum class PollOutcome {
    Task,     // the relay handed out a task that names an id (served, or refused with 400)
    Nothing,  // 204, an empty 200, or something that was no task (skipped)
    Failed,   // no answer, another status, or the reply to a task could not be posted
};

class PollPacing {
public:
    static constexpr std::chrono::milliseconds kFirstPause{250};
    static constexpr std::chrono::milliseconds kLongestPause{4000};
    // A poll answered with nothing after at least this long was held by the relay.
    static constexpr std::chrono::milliseconds kHeld{1000};

    // The pause before the next poll, after one that ended in `outcome` after `took`.
    std::chrono::milliseconds after(PollOutcome outcome, std::chrono::steady_clock::duration took);

private:
    std::chrono::milliseconds pause_{0};
};

}  // namespace compat_server
