#include "runtime/pools.hpp"

#include <algorithm>

namespace runtime {

namespace {

// A task's exception must not end the worker thread (and with it the process): the caller
// learns of the failure through its own wrapper, see failure_text.
void run_guarded(Task& task) {
    try {
        task();
    } catch (...) {
    }
}

}  // namespace

GrowingPool::GrowingPool(std::chrono::milliseconds keep_alive) : keep_alive_(keep_alive) {}

GrowingPool::~GrowingPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    ready_.notify_all();
    finished_.wait(lock, [&] { return alive_ == 0; });
}

void GrowingPool::submit(Task task) {
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        // Every queued task beyond the idle threads gets a thread of its own.
        if (queue_.size() > idle_) {
            ++alive_;
            start = true;
        }
    }
    if (start) {
        std::thread([this] { work(); }).detach();
    } else {
        ready_.notify_one();
    }
}

std::size_t GrowingPool::threads() const {
    std::lock_guard lock(mutex_);
    return alive_;
}

void GrowingPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            Task task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            run_guarded(task);
            task = nullptr;  // captured state is released outside the lock
            lock.lock();
            continue;
        }
        if (stopping_) break;
        ++idle_;
        bool woke = ready_.wait_for(lock, keep_alive_, [&] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (!woke) break;
    }
    // Detached threads report their end so the destructor can wait for them.
    --alive_;
    if (alive_ == 0) finished_.notify_all();
}

FixedPool& async_pool() {
    static FixedPool* pool = new FixedPool(std::clamp(std::thread::hardware_concurrency(), 2u, 4u));
    return *pool;
}

GrowingPool& blocking_pool() {
    static GrowingPool* pool = new GrowingPool();
    return *pool;
}

void spawn(Task task) { async_pool().submit(std::move(task)); }

void spawn_blocking(Task task) { blocking_pool().submit(std::move(task)); }

std::string failure_text(std::exception_ptr failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::string("task failed: ") + e.what();
    } catch (...) {
    }
    return "task failed with an unknown exception";
}

}  // namespace runtime
