#include "runtime/service_threads.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace runtime {

ServiceThreads::~ServiceThreads() { stop(); }

void ServiceThreads::spawn(std::function<void()> body) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    try {
        threads_.emplace_back(std::move(body));
    } catch (const std::system_error&) {
        std::fputs("failed to spawn thread\n", stderr);
        std::abort();
    }
}

bool ServiceThreads::pause(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return !stopping_.wait_for(lock, pause, [this] { return stopped_; });
}

void ServiceThreads::stop() {
    std::vector<std::thread> running;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        running.swap(threads_);
    }
    stopping_.notify_all();
    for (auto& thread : running) {
        if (thread.joinable()) thread.join();
    }
}

ServiceThreads& services() {
    // Never destroyed: the exit steps stop it, and a destructor running among the exit handlers
    // would be too late.
    static ServiceThreads* threads = new ServiceThreads();
    return *threads;
}

}  // namespace runtime
