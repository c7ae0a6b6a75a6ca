#pragma once
// A fixed number of threads running submitted jobs in order of submission. The listener gives
// it only requests that have been read whole, so no worker ever waits on a client.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace loopback {

class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    // Waits for the running jobs; jobs not started yet are dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Any thread.
    void submit(std::function<void()> job);

private:
    void run();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace loopback
