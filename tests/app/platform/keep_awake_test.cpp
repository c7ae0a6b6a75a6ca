/*
 * Checks that KeepAwake keeps at most one inhibitor process and reports why one could not start.
 * The command line goes to the constructor, so small shell scripts can play the inhibitor. Tests
 * compare running_pid() with what process_alive() says about the same process.
 */
#include "platform/keep_awake.hpp"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/runner/script_files.hpp"
#include "support/process_alive.hpp"
#include "support/scoped_env.hpp"

namespace {

using support::process_alive;
using script_files::write_script;

class KeepAwakeTest : public ::testing::Test {
protected:
    // Stands in for the inhibitor: it holds on until it is killed, like `sleep infinity`.
    std::vector<std::string> holding() {
        // exec puts sleep in the shell's place, so the script leaves one process to kill and not
        // two.
        return {write_script(dir.path(), "inhibit.sh", "exec sleep 600").string()};
    }
    support::TempDir dir;
};

TEST_F(KeepAwakeTest, OnTwiceLeavesExactlyOneChildAndOffStopsIt) {
    platform::KeepAwake awake(holding());

    ASSERT_TRUE(awake.set(true).ok());
    auto first = awake.running_pid();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(process_alive(*first));

    // A second set(true) replaces the child. The old one must be gone when the call returns, since
    // the checks below do not wait.
    ASSERT_TRUE(awake.set(true).ok());
    auto second = awake.running_pid();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(process_alive(*first));
    EXPECT_TRUE(process_alive(*second));

    ASSERT_TRUE(awake.set(false).ok());
    EXPECT_FALSE(awake.running_pid().has_value());
    EXPECT_FALSE(process_alive(*second));
}

TEST_F(KeepAwakeTest, OffWithNothingRunningDoesNothing) {
    platform::KeepAwake awake(holding());
    EXPECT_TRUE(awake.set(false).ok());
    EXPECT_FALSE(awake.running_pid().has_value());
}

TEST_F(KeepAwakeTest, StopEndsTheChildAndWhatItStarted) {
    auto pid_file = dir.path() / "sleeper.pid";
    platform::KeepAwake awake(
        {write_script(dir.path(), "parent.sh", "sleep 600 & echo $! > '" + pid_file.string() + "'; wait").string()});
    ASSERT_TRUE(awake.set(true).ok());
    // The script writes the file in its own time, so this waits up to 100 times 20 ms, two
    // seconds. std::stoi would throw on an empty text.
    for (int i = 0; i < 100 && script_files::read_text(pid_file).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_t sleeper = std::stoi(script_files::read_text(pid_file));
    ASSERT_TRUE(process_alive(sleeper));

    awake.stop();
    // The sleeper is the script's child and not this process's own, so its end may show slightly
    // after stop() returns.
    for (int i = 0; i < 100 && process_alive(sleeper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(process_alive(sleeper));
}

TEST_F(KeepAwakeTest, InhibitorThatEndsAtOnceIsAFailure) {
    platform::KeepAwake awake(
        {write_script(dir.path(), "refuse.sh", "echo 'Failed to connect to bus: No such file or directory' >&2; exit 1")
             .string()});
    // The script does start, so set() must notice its early exit and take the reason from its
    // stderr.
    auto result = awake.set(true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "could not start systemd-inhibit: Failed to connect to bus: No such file or directory");
    EXPECT_FALSE(awake.running_pid().has_value());
}

TEST_F(KeepAwakeTest, MissingInhibitorIsAClearError) {
    // An empty command means that no inhibitor is installed; a path that does not exist fails at
    // the start with the system's message.
    platform::KeepAwake none({});
    auto result = none.set(true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "keep-awake needs systemd-inhibit, which is not installed");

    platform::KeepAwake broken({(dir.path() / "no-such-program").string()});
    result = broken.set(true);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "could not start systemd-inhibit: No such file or directory");
}

}  // namespace
