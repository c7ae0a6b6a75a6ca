/*
 * Starts real programs through process::spawn and process::start_detached and checks what the
 * children themselves report: environment, streams, working folder, group and reaping. Most stream
 * tests build a shell command with sh, adjust its options and pass them to collect, which drains
 * the pipes and returns text and status. The reaping tests watch /proc instead, since a pid's
 * entry goes away only once the process has been reaped.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

#include "process/process.hpp"
#include "process/spawn.hpp"
#include "support/scoped_env.hpp"

namespace {

struct Collected {
    std::string out;
    std::string err;
    // Stays -1 when the spawn or the wait fails, so a failure cannot pass for a clean exit with 0.
    int status = -1;
};

// Starts the child, gathers whatever of its output and error streams are pipes, and waits.
Collected collect(const process::SpawnOptions& options) {
    Collected got;
    auto child = process::spawn(options);
    EXPECT_TRUE(child.ok()) << child.error();
    if (!child) return got;
    // The streams are drained before the wait: a child that fills a pipe blocks until someone
    // reads, so waiting first could hang.
    auto exchanged = process::exchange(
        *child, {}, [&](std::string_view bytes) { got.out.append(bytes); },
        [&](std::string_view bytes) { got.err.append(bytes); });
    EXPECT_EQ(exchanged.failure, "");
    auto status = process::wait_status(child->pid);
    EXPECT_TRUE(status.ok());
    if (status) got.status = *status;
    return got;
}

process::SpawnOptions sh(std::string script) {
    return process::SpawnOptions{.argv = {"/bin/sh", "-c", std::move(script)},
                                 .out = process::Stdio::pipe,
                                 .err = process::Stdio::pipe};
}

TEST(Spawn, ReplacesOnlyTheNamedEnvironmentEntries) {
    support::ScopedEnv replaced("ORVANE_SPAWN_SET", "old");
    support::ScopedEnv longer("ORVANE_SPAWN_SET_TOO", "kept too");
    support::ScopedEnv kept("ORVANE_SPAWN_KEPT", "kept");
    // The second name begins with the first, so matching by prefix instead of by whole name would
    // lose "kept too". The grep counts the entries: 1 shows that the old one was replaced and not
    // joined by a second.
    auto options = sh("echo \"$ORVANE_SPAWN_SET|$ORVANE_SPAWN_SET_TOO|$ORVANE_SPAWN_KEPT\"; "
                      "env | grep -c '^ORVANE_SPAWN_SET='");
    options.env = {{"ORVANE_SPAWN_SET", "new"}};
    auto got = collect(options);
    EXPECT_EQ(got.out, "new|kept too|kept\n1\n");
    EXPECT_EQ(got.status, 0);
}

TEST(Spawn, JoinsStreamsToPipesNullOrOurOwnAndRunsInTheGivenFolder) {
    support::TempDir dir;
    auto options = sh("pwd; readlink /proc/$$/fd/0 >&2");
    options.working_dir = dir.path();
    auto got = collect(options);
    EXPECT_EQ(got.out, std::filesystem::canonical(dir.path()).string() + "\n");
    EXPECT_EQ(got.err, "/dev/null\n");

    // Inside the substitution readlink's own output is a pipe, so it looks up the shell's through
    // $$, which still gives the outer shell's pid there.
    options = sh("echo lost; echo \"$(readlink /proc/$$/fd/1)\" >&2");
    options.out = process::Stdio::null;
    got = collect(options);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.err, "/dev/null\n");

    // Our own input is made a pipe for a moment, so that inheriting it is told from /dev/null.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Keeps the test's own input so that it can be put back; the child must be started before that
    // happens.
    int saved = ::dup(0);
    ::dup2(fds[0], 0);
    options = sh("readlink /proc/$$/fd/0");
    options.in = process::Stdio::inherit;
    got = collect(options);
    ::dup2(saved, 0);
    ::close(saved);
    // Both links name the same pipe, so the read end has to stay open until this comparison is
    // done.
    EXPECT_EQ(got.out, std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fds[0])).string() + "\n");
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(Spawn, ANewGroupIsLedByTheChild) {
    for (bool new_group : {false, true}) {
        auto child = process::spawn(process::SpawnOptions{.argv = {"/bin/sleep", "30"}, .new_group = new_group});
        ASSERT_TRUE(child.ok()) << child.error();
        // Without a new group the child stays in the test's own. The check comes straight after
        // spawn returns, so the group must already be set by then.
        EXPECT_EQ(::getpgid(child->pid), new_group ? child->pid : ::getpgrp());
        ::kill(child->pid, SIGKILL);
        ASSERT_TRUE(process::wait_status(child->pid).ok());
    }
}

TEST(Spawn, AnEmptyArgumentListOrAMissingProgramIsAnError) {
    auto empty = process::spawn(process::SpawnOptions{});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error(), "Invalid argument");

    auto missing = process::spawn(process::SpawnOptions{.argv = {"ov-no-such-program-anywhere"}});
    ASSERT_FALSE(missing.ok());
    // A program that cannot be found is an error of spawn itself, not an exit status to be read
    // later.
    EXPECT_EQ(missing.error(), "No such file or directory");
}

// True once `pid` has no /proc entry: a zombie keeps one until it is reaped.
bool reaped_within_10s(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::filesystem::exists("/proc/" + std::to_string(pid))) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(StartDetached, TheChildIsReapedWithoutBeingWaitedFor) {
    support::TempDir dir;
    const auto marker = dir.path() / "pid";
    ASSERT_TRUE(process::start_detached({"/bin/sh", "-c", "echo $$ > " + marker.string()}).ok());
    pid_t pid = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Zero means "not known yet": the shell creates the file before echo writes to it, so it may
    // be missing or still empty when read.
    while (pid == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (FILE* file = std::fopen(marker.c_str(), "r")) {
            if (std::fscanf(file, "%d", &pid) != 1) pid = 0;
            std::fclose(file);
        }
    }
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(reaped_within_10s(pid)) << "child " << pid << " was left unreaped";
}

TEST(ReapWhenEnded, TellsOfTheEndWhileThePidIsStillHeldThenReaps) {
    auto child = process::spawn(process::SpawnOptions{.argv = {"/bin/true"}});
    ASSERT_TRUE(child.ok()) << child.error();
    const pid_t pid = child->pid;
    std::promise<bool> held;
    auto told = held.get_future();
    process::reap_when_ended(pid, [pid, &held] {
        // Still there as a zombie: the pid cannot have been reused yet.
        held.set_value(std::filesystem::exists("/proc/" + std::to_string(pid)));
    });
    // The wait is bounded so that a callback that never comes fails the test instead of hanging
    // it.
    ASSERT_EQ(told.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(told.get()) << "told only after the pid was given up";
    EXPECT_TRUE(reaped_within_10s(pid));
}

}  // namespace
