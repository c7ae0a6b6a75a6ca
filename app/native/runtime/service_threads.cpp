#include "runtime/service_threads.hpp"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <system_error>

namespace runtime {

ServiceThreads::~ServiceThreads() { stop(); }

void ServiceThreads::spawn(std::function<void()> body) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    Service& service = services_.emplace_back();
    try {
        service.thread = std::thread([this, &service, body = std::move(body)] {
            body();
            std::lock_guard done(mutex_);
            service.ended = true;
            changed_.notify_all();
        });
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

bool ServiceThreads::pause(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, pause, [this] { return stopped_; });
}

bool ServiceThreads::stop(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
    auto all_done = [this] {
        for (const Service& service : services_) {
            if (!service.ended) return false;
        }
        return true;
    };
    // wait_for with the largest duration would overflow the clock.
    if (patience == std::chrono::milliseconds::max()) {
        changed_.wait(lock, all_done);
    } else {
        changed_.wait_for(lock, patience, all_done);
    }
    std::list<Service> finished;
    for (auto it = services_.begin(); it != services_.end();) {
        auto next = std::next(it);
        if (it->ended) finished.splice(finished.end(), services_, it);
        it = next;
    }
    // Those still running keep their entry, which their own last step writes to.
    const bool all = services_.empty();
    if (!all) abandoned_ = true;
    lock.unlock();
    for (Service& service : finished) service.thread.join();
    return all;
}

bool ServiceThreads::all_ended() {
    std::lock_guard lock(mutex_);
    return !abandoned_;
}

ServiceThreads& services() {
    // Never destroyed: the exit steps stop it, and a destructor running among the exit handlers
    // would be too late.
    static ServiceThreads* threads = new ServiceThreads();
    return *threads;
}

}  // namespace runtime
