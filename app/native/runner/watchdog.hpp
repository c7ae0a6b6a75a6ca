#pragma once
// Stops a helper that has run out of time: once its allowance has passed, counted from the start
// or from the last restart, the helper's whole process group is killed (SIGKILL), so whatever it
// started goes with it. The watching thread is joined when the run ends, never left behind.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace runner {

class Watchdog {
public:
    // An allowance the clock cannot count (not finite, or beyond a year) is taken as a year,
    // which is as good as never for one helper run; a negative one as none at all.
    explicit Watchdog(std::chrono::duration<double> allowance);
    // Ends the watch (as finished()) and joins its thread.
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Starts counting for the group led by `pid`; call once, right after the helper started.
    void watch(pid_t pid);
    // The helper showed it is alive: its whole allowance counts again from now. Any thread.
    void restart();
    // Called once the helper has been waited for: nothing is killed after this. True when the
    // allowance ran out first and the group was killed.
    bool finished();

private:
    using Clock = std::chrono::steady_clock;

    Clock::duration allowance_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Clock::time_point deadline_{};
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;
};

}  // namespace runner
