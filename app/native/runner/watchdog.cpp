#include "runner/watchdog.hpp"

#include <signal.h>

#include <algorithm>
#include <cmath>

namespace runner {

namespace {

std::chrono::steady_clock::duration bounded(std::chrono::duration<double> allowance) {
    constexpr double kLongest = 365.0 * 24 * 3600;
    const double seconds =
        std::isfinite(allowance.count()) ? std::clamp(allowance.count(), 0.0, kLongest) : kLongest;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

Watchdog::Watchdog(std::chrono::duration<double> allowance) : allowance_(bounded(allowance)) {}

Watchdog::~Watchdog() {
    finished();
    if (thread_.joinable()) thread_.join();
}

void Watchdog::watch(pid_t pid) {
    {
        std::lock_guard lock(mutex_);
        deadline_ = Clock::now() + allowance_;
    }
    thread_ = std::thread([this, pid] {
        std::unique_lock lock(mutex_);
        while (!done_) {
            // A restart only moves the deadline later, so waking at the old one and looking
            // again is enough.
            if (Clock::now() >= deadline_) {
                fired_ = true;
                ::kill(-pid, SIGKILL);
                return;
            }
            wake_.wait_until(lock, deadline_);
        }
    });
}

void Watchdog::restart() {
    std::lock_guard lock(mutex_);
    if (!done_) deadline_ = Clock::now() + allowance_;
}

bool Watchdog::finished() {
    bool fired = false;
    {
        // Once done_ is set the watching thread never fires, so fired_ is final here.
        std::lock_guard lock(mutex_);
        done_ = true;
        fired = fired_;
    }
    wake_.notify_all();
    return fired;
}

}  // namespace runner
