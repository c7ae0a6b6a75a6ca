#include "runner/watchdog.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "process/process_tree.hpp"

namespace runner {

namespace {

std::optional<std::chrono::steady_clock::duration> bounded(std::optional<std::chrono::duration<double>> allowance) {
    if (!allowance) return std::nullopt;
    constexpr double kLongest = 365.0 * 24 * 3600;
    const double seconds =
        std::isfinite(allowance->count()) ? std::clamp(allowance->count(), 0.0, kLongest) : kLongest;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// The watches that have started and not finished. Never destroyed: a run on the blocking pool
// may still finish while the process ends.
struct Watched {
    std::mutex mutex;
    std::set<Watchdog*> all;
};

Watched& watched() {
    static auto* list = new Watched();
    return *list;
}

}  // namespace

Watchdog::Watchdog(std::optional<std::chrono::duration<double>> allowance) : allowance_(bounded(allowance)) {}

Watchdog::~Watchdog() {
    finished();
    if (thread_.joinable()) thread_.join();
}

void Watchdog::watch(pid_t pid) {
    {
        std::lock_guard lock(mutex_);
        pid_ = pid;
        if (allowance_) deadline_ = Clock::now() + *allowance_;
    }
    {
        std::lock_guard lock(watched().mutex);
        watched().all.insert(this);
    }
    if (!allowance_) return;
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!done_ && ending_ == Ending::ended) {
            // A restart only moves the deadline later, so waking at the old one and looking
            // again is enough.
            if (Clock::now() >= deadline_) {
                kill_helper(Ending::ran_out);
                return;
            }
            wake_.wait_until(lock, deadline_);
        }
    });
}

void Watchdog::restart() {
    std::lock_guard lock(mutex_);
    if (!done_ && allowance_) deadline_ = Clock::now() + *allowance_;
}

Watchdog::Ending Watchdog::finished() {
    Ending ending = Ending::ended;
    {
        // Once done_ is set nothing kills any more, so ending_ is final here.
        std::lock_guard lock(mutex_);
        done_ = true;
        ending = ending_;
    }
    wake_.notify_all();
    std::lock_guard lock(watched().mutex);
    watched().all.erase(this);
    return ending;
}

void Watchdog::stop_all() {
    // A watch cannot finish, and so cannot be destroyed, while it is on the list.
    std::lock_guard lock(watched().mutex);
    for (Watchdog* watch : watched().all) {
        std::lock_guard watch_lock(watch->mutex_);
        watch->kill_helper(Ending::stopped);
    }
}

void Watchdog::kill_helper(Ending why) {
    if (done_ || ending_ != Ending::ended || pid_ <= 0) return;
    ending_ = why;
    // The helper has not been reaped (finished() comes first), so its pid is still ours.
    process::kill_tree(pid_);
}

}  // namespace runner
