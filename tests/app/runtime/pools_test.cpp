// The two pools: the fixed one keeps its size, the blocking one never makes a task wait.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "runtime/pools.hpp"

namespace {

using namespace std::chrono_literals;

// Opens once `expected` parties have arrived; false if that did not happen within `limit`.
class Gate {
public:
    explicit Gate(int expected) : expected_(expected) {}
    bool arrive_and_wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The count changes under the mutex, so no arrival is missed between a waiter's check and
        // its sleep. With `expected` at 24, the 24th party wakes the other 23 and passes its own
        // wait at once.
        if (++arrived_ >= expected_) opened_.notify_all();
        return opened_.wait_for(lock, limit, [&] { return arrived_ >= expected_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    int arrived_ = 0;
    int expected_;
};

TEST(GrowingPool, EveryTaskGetsAThreadEvenWhenAllOthersWait) {
    constexpr int kTasks = 24;
    runtime::GrowingPool pool;
    Gate gate(kTasks);
    std::atomic<int> met{0};
    std::promise<void> done;
    std::atomic<int> finished{0};
    for (int i = 0; i < kTasks; ++i) {
        pool.submit([&] {
            // Only passes if all tasks run at the same time.
            if (gate.arrive_and_wait(10s)) ++met;
            // Counted after `met`, so every success is in by the time the 24th finisher sets the
            // promise. The count equals 24 for one task alone, because setting a promise twice
            // throws.
            if (++finished == kTasks) done.set_value();
        });
    }
    // Needs no limit of its own, since the gate's 10 s lets every started task finish. A pool
    // running them one by one would time out 23 times, and just the last would meet a full count,
    // giving `met` 1.
    done.get_future().wait();
    EXPECT_EQ(met.load(), kTasks);
}

TEST(GrowingPool, IdleThreadsEndAfterTheirKeepAlive) {
    runtime::GrowingPool pool(20ms);
    std::promise<void> ran;
    pool.submit([&] { ran.set_value(); });
    ran.get_future().wait();
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (pool.threads() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pool.threads(), 0u);
}

TEST(Pools, ATaskThatThrowsLeavesThePoolWorking) {
    // With a single thread here, the second task can run only if the pool survives the first one's
    // exception.
    runtime::FixedPool fixed(1);
    runtime::GrowingPool growing;
    for (auto submit : {std::function<void(runtime::Task)>([&](runtime::Task t) { fixed.submit(std::move(t)); }),
                        std::function<void(runtime::Task)>([&](runtime::Task t) { growing.submit(std::move(t)); })}) {
        std::promise<void> after;
        submit([] { throw std::runtime_error("boom"); });
        submit([&] { after.set_value(); });
        EXPECT_EQ(after.get_future().wait_for(10s), std::future_status::ready);
    }
}

}  // namespace
