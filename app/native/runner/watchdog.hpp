#pragma once
// Stops a helper, with everything it started (process/process_tree.hpp), when it has run out of
// time: once its allowance has passed, counted from the start or from the last restart. Every
// helper being watched is also stopped at once when the application quits (stop_all). The
// watching thread is joined when the run ends, never left behind.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace runner {

class Watchdog {
public:
    // How a watch ended.
    enum class Ending {
        ended,    // the helper ended by itself (or is still running)
        ran_out,  // its allowance passed and it was killed
        stopped,  // it was killed by stop_all
    };

    // No allowance: the helper has no time limit and is stopped only by stop_all. An allowance
    // the clock cannot count (not finite, or beyond a year) is taken as a year, which is as good
    // as never for one helper run; a negative one as none at all.
    explicit Watchdog(std::optional<std::chrono::duration<double>> allowance);
    // Ends the watch (as finished()) and joins its thread.
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Starts watching the helper `pid`, a child of this process; call once, right after it
    // started.
    void watch(pid_t pid);
    // The helper showed it is alive: its whole allowance counts again from now. Any thread.
    void restart();
    // Call once the helper has ended and before it is reaped (while its pid still names it):
    // nothing is killed after this. Answers how the watch ended; later calls answer the same.
    Ending finished();

    // Kills every helper being watched now, with all it started, and returns once they have
    // been killed. Any thread.
    static void stop_all();

private:
    using Clock = std::chrono::steady_clock;

    // With mutex_ held.
    void kill_helper(Ending why);

    std::optional<Clock::duration> allowance_;
    std::mutex mutex_;
    std::condition_variable wake_;
    pid_t pid_ = -1;
    Clock::time_point deadline_{};
    bool done_ = false;
    Ending ending_ = Ending::ended;
    std::thread thread_;
};

}  // namespace runner
