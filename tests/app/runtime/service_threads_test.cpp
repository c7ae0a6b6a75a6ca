// Setup's threads are kept so that the exit steps can end them and wait for them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "runtime/service_threads.hpp"

namespace {

using namespace std::chrono_literals;

TEST(ServiceThreads, StopWakesPausingServicesAndWaitsUntilEachHasEnded) {
    runtime::ServiceThreads threads;
    std::atomic<int> ended{0};
    std::atomic<bool> finishing{false};
    // One waits between rounds as the update timer does; the other is busy when told to stop
    // and is waited for all the same.
    threads.spawn([&] {
        while (threads.pause(1h)) {
        }
        ++ended;
    });
    threads.spawn([&] {
        std::this_thread::sleep_for(300ms);
        finishing = true;
        ++ended;
    });

    const auto started = std::chrono::steady_clock::now();
    threads.stop();
    EXPECT_EQ(ended.load(), 2);
    EXPECT_TRUE(finishing.load());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    // Once stopped, nothing more starts and no pause waits.
    bool ran = false;
    threads.spawn([&ran] { ran = true; });
    threads.stop();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(threads.pause(1h));
}

TEST(ServiceThreads, AServiceThatCannotBeStoppedIsLeftAfterThePatienceAndSaidSo) {
    runtime::ServiceThreads threads;
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    // Waits on something outside, as a keyring lookup waits on its service.
    threads.spawn([&] {
        std::unique_lock lock(mutex);
        released_cv.wait(lock, [&] { return released; });
    });
    threads.spawn([] {});
    EXPECT_TRUE(threads.all_ended());

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(threads.stop(300ms));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_FALSE(threads.all_ended());

    {
        std::lock_guard lock(mutex);
        released = true;
    }
    released_cv.notify_all();
    // The destructor waits for the one released.
}

}  // namespace
