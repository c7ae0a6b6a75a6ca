#pragma once
// A fixed number of threads taking tasks in submission order: the application's async runtime
// and the loopback servers' workers.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace util {

class FixedPool {
public:
    using Task = std::function<void()>;

    explicit FixedPool(std::size_t threads);
    // Lets queued and running tasks finish, then joins the threads.
    ~FixedPool();
    FixedPool(const FixedPool&) = delete;
    FixedPool& operator=(const FixedPool&) = delete;

    // Any thread may submit. A task that throws is dropped; the thread lives on.
    void submit(Task task);
    std::size_t size() const { return threads_.size(); }

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace util
