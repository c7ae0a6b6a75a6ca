/*
 * Checks that a body runs to its end on a separate thread of the requested stack size, and that a
 * refused size is reported.
 */
#include <pthread.h>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "startup/sized_thread.hpp"

namespace {

TEST(SizedThread, RunsTheBodyOnItsOwnNamedThreadWithTheRequestedStack) {
    constexpr std::size_t kStack = 8u << 20;
    std::thread::id ran_on;
    std::size_t stack = 0;
    // Linux limits a thread name to 15 characters and a terminating null, hence the shortened
    // "generate_contex" below.
    char name[16] = {};
    bool done = startup::run_on_sized_thread("generate_context_and_more", kStack, [&] {
        ran_on = std::this_thread::get_id();
        pthread_attr_t attr;
        ::pthread_getattr_np(::pthread_self(), &attr);
        ::pthread_attr_getstacksize(&attr, &stack);
        ::pthread_attr_destroy(&attr);
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
    });
    ASSERT_TRUE(done);
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_GE(stack, kStack);
    EXPECT_STREQ(name, "generate_contex");
}

TEST(SizedThread, AStackTheSystemRefusesReportsFailureWithoutRunning) {
    bool ran = false;
    // One byte is below the system's minimum stack size.
    EXPECT_FALSE(startup::run_on_sized_thread("tiny", 1, [&] { ran = true; }));
    EXPECT_FALSE(ran);
}

}  // namespace
