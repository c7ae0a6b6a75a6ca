#pragma once
// The two thread pools that command bodies and background features run on.
//
// The async runtime is a small fixed set of threads for short work: it must never wait on
// files, processes or the network. Anything that may wait goes to the blocking pool, which
// starts another thread whenever no idle one can take a task, so a long wait (a helper that
// never ends) never holds up other work.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/fixed_pool.hpp"

namespace runtime {

using Task = std::function<void()>;

// A fixed number of threads taking tasks in submission order.
using FixedPool = util::FixedPool;

// Threads are started on demand: a task never waits behind a busy thread. A thread that has
// been idle for `keep_alive` ends.
class GrowingPool {
public:
    explicit GrowingPool(std::chrono::milliseconds keep_alive = std::chrono::seconds(10));
    // Lets queued and running tasks finish, then joins the threads.
    ~GrowingPool();
    GrowingPool(const GrowingPool&) = delete;
    GrowingPool& operator=(const GrowingPool&) = delete;

    // Any thread may submit. A task that throws is dropped; the thread lives on.
    void submit(Task task);
    // Threads alive now (busy or idle).
    std::size_t threads() const;

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable finished_;
    std::deque<Task> queue_;
    std::chrono::milliseconds keep_alive_;
    std::size_t alive_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// The process-wide async runtime and blocking pool. Built on first use and never torn down:
// a task still waiting on a helper at exit must not hold the process open.
FixedPool& async_pool();
GrowingPool& blocking_pool();

// Shorthands for submitting to the process-wide pools.
void spawn(Task task);
void spawn_blocking(Task task);

// The text with which a task that ended by an exception fails its caller.
std::string failure_text(std::exception_ptr failure);

}  // namespace runtime
