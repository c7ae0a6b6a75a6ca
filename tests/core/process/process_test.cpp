/*
 * Checks process::run, which starts a program, feeds its input, gathers both output streams and
 * reports how it ended. A child that ran gives a successful result whatever its exit code; failing
 * to start or passing a limit is an error with a text. The later tests cover full pipes, input
 * closed early, inherited descriptors and the stopping of processes that the child itself started.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "process/process.hpp"
#include "support/scoped_env.hpp"

namespace {

process::Command sh(std::string script, std::optional<std::string> input = std::nullopt) {
    return process::Command{"/bin/sh", {"-c", std::move(script)}, std::move(input)};
}

TEST(ProcessRun, ReportsOutputsAndHowTheChildEnded) {
    struct Case {
        process::Command command;
        // One of code and signal is set in each row: a normal exit gives the code, and death by a
        // signal gives its number, such as 15 for SIGTERM.
        std::optional<int> code;
        std::optional<int> signal;
        std::string out;
        std::string err;
    };
    // A bare program name is looked up in PATH. Arguments reach the program without a shell in
    // between, so $HOME and * stay as written. Without input, cat ends at once instead of waiting.
    const std::vector<Case> cases = {
        {sh("printf out; printf err >&2; exit 3"), 3, std::nullopt, "out", "err"},
        {sh("kill -TERM $$"), std::nullopt, 15, "", ""},
        {{"sh", {"-c", "echo found in PATH"}, std::nullopt}, 0, std::nullopt, "found in PATH\n", ""},
        {sh("cat; echo end", "input\n"), 0, std::nullopt, "input\nend\n", ""},
        {sh("cat; echo end"), 0, std::nullopt, "end\n", ""},
        {{"/bin/echo", {"a b", "$HOME", "*"}, std::nullopt}, 0, std::nullopt, "a b $HOME *\n", ""},
    };
    for (const auto& c : cases) {
        auto ran = process::run(c.command);
        ASSERT_TRUE(ran.ok()) << c.command.args.back() << ": " << ran.error();
        EXPECT_EQ(ran->status.code, c.code) << c.command.args.back();
        EXPECT_EQ(ran->status.signal, c.signal) << c.command.args.back();
        EXPECT_EQ(ran->out, c.out) << c.command.args.back();
        EXPECT_EQ(ran->err, c.err) << c.command.args.back();
        EXPECT_TRUE(ran->input_taken);
    }
}

TEST(ProcessRun, AProgramThatCannotStartIsAnError) {
    auto missing = process::run({"/nonexistent/ov-helper", {}, std::string("text")});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "No such file or directory");

    auto not_in_path = process::run({"ov-no-such-program-anywhere", {}, std::nullopt});
    ASSERT_FALSE(not_in_path.ok());
    EXPECT_EQ(not_in_path.error(), "No such file or directory");
}

TEST(ProcessRun, FeedsAndReadsAtOnceSoLargeStreamsCannotDeadlock) {
    // The child writes 3 MiB to its error stream before it reads a byte of its 3 MiB input,
    // and echoes the input back: every pipe fills up long before anything ends.
    std::string input(3 << 20, 'a');
    for (std::size_t i = 0; i < input.size(); i += 4096) input[i] = '\n';
    // 3145728 is 3 << 20, the size expected of the error stream below.
    auto ran = process::run(sh("head -c 3145728 /dev/zero >&2; cat", input));
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_TRUE(ran->status.success());
    EXPECT_EQ(ran->err.size(), 3u << 20);
    EXPECT_EQ(ran->out, input);
}

TEST(ProcessRun, AChildThatClosesItsInputEarlyDoesNotEndThisProcess) {
    // 4 MiB cannot fit into the pipe, so writing is still under way when the child closes its end.
    // The SIGPIPE this raises would by default end the test program; instead the run succeeds and
    // input_taken is false.
    auto ran = process::run(sh("exec 0<&-; echo done", std::string(4 << 20, 'x')));
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(ran->status.code, 0);
    EXPECT_EQ(ran->out, "done\n");
    EXPECT_FALSE(ran->input_taken);
}

TEST(ProcessRun, TheChildGetsNoOtherOpenFileOfThisProcess) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);  // deliberately inheritable
    // The shell looks for both descriptor numbers in its own /proc entry and prints those it
    // finds. The final "checked" shows that the loop ran to its end, so silence before it means
    // that neither was open.
    auto ran = process::run(sh("for fd in " + std::to_string(fds[0]) + " " + std::to_string(fds[1]) +
                               "; do [ -e /proc/$$/fd/$fd ] && echo open $fd; done; echo checked"));
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(ran.ok()) << ran.error();
    EXPECT_EQ(ran->out, "checked\n");
}

// A helper that never ends and one that floods: each is stopped with what it started, even in a
// session of its own, and the run fails with a clear message.
TEST(ProcessRun, LimitsStopTheChildAndEverythingItStarted) {
    support::TempDir dir;
    const std::string pid_file = (dir.path() / "grandchild").string();
    struct Case {
        process::Command command;
        std::string error;
    };
    // setsid moves the sleeper into another session, where a signal to the child's process group
    // would not reach it. Its process id is written to a file so that the test can look for it
    // later.
    auto never_ends = sh("setsid sleep 600 & echo $! > '" + pid_file + "'; wait");
    never_ends.time_limit = std::chrono::milliseconds(1500);
    auto floods = sh("setsid sleep 600 & echo $! > '" + pid_file + "'; exec cat /dev/zero");
    floods.output_limit = 1 << 20;
    // The time in the message is cut to whole seconds, so the limit of 1500 ms reads as 1 s.
    for (const auto& c : {Case{never_ends, "no answer after 1 s, stopped"},
                          Case{floods, "stopped: its output passed 1 MiB"}}) {
        // Removes the id left by the previous row, so an old process cannot be mistaken for the
        // new one.
        std::filesystem::remove(pid_file);
        auto ran = process::run(c.command);
        ASSERT_FALSE(ran.ok());
        EXPECT_EQ(ran.error(), c.error);
        std::ifstream in(pid_file);
        pid_t grandchild = 0;
        ASSERT_TRUE(in >> grandchild);
        // The kill is delivered at once; the system may take a moment to tear the process down.
        bool gone = false;
        for (int i = 0; i < 500 && !gone; ++i) {
            // Signal 0 delivers nothing and only tests whether the process exists. It still exists
            // as a zombie until it is reaped, hence up to 500 tries 20 ms apart, about 10 s.
            gone = ::kill(grandchild, 0) != 0;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(gone) << c.error;
    }
}

}  // namespace
