// The shared finder of our helper servers: a process counts as ours only when its whole command
// line matches and it was started in this session (the same HOME).

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "browser/server_processes.hpp"
#include "process/spawn.hpp"
#include "support/scoped_env.hpp"

namespace {

TEST(ServerProcesses, OnlyProcessesOfThisSessionAreFoundOrSignalled) {
    support::TempHome home;
    support::TempDir other;
    // One command line for all, as two sessions running the same installed copy would have.
    const std::string marker = "orvane-finder-test-" + std::to_string(::getpid());
    const std::vector<std::string> argv = {"/bin/sh", "-c", "sleep 600; true", marker};
    const browser::CommandLineMatch match = [&](const std::vector<std::string>& given) { return given == argv; };
    struct Case {
        const char* name;
        std::vector<std::string> env_args;  // run through /usr/bin/env, which then runs `argv`
        bool ours;
    };
    const std::vector<Case> cases = {
        {"this HOME", {"HOME=" + home.path().string()}, true},
        {"this HOME spelt with a trailing /", {"HOME=" + home.path().string() + "/"}, true},
        {"another HOME", {"HOME=" + other.path().string()}, false},
        {"no HOME", {"-u", "HOME"}, false},
    };
    std::vector<pid_t> pids;
    for (const auto& c : cases) {
        std::vector<std::string> command = {"/usr/bin/env"};
        command.insert(command.end(), c.env_args.begin(), c.env_args.end());
        command.insert(command.end(), argv.begin(), argv.end());
        auto started = process::spawn(process::SpawnOptions{.argv = command, .new_group = true});
        ASSERT_TRUE(started.ok());
        pids.push_back(started->pid);
    }
    // Each has replaced `env` by the shell once its command line reads as ours.
    for (pid_t pid : pids) {
        for (int i = 0; i < 200 && browser::command_line_of(pid) != argv; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    auto found = browser::find_processes(match);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(std::find(found.begin(), found.end(), pids[i]) != found.end(), cases[i].ours) << cases[i].name;
        EXPECT_EQ(browser::is_ours(pids[i], match), cases[i].ours) << cases[i].name;
        EXPECT_EQ(browser::signal_if_matching(pids[i], SIGTERM, match), cases[i].ours) << cases[i].name;
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        int status = 0;
        if (cases[i].ours) {
            ASSERT_EQ(::waitpid(pids[i], &status, 0), pids[i]);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << cases[i].name;
        } else {
            EXPECT_EQ(::waitpid(pids[i], &status, WNOHANG), 0) << cases[i].name << " was ended";
            ::kill(-pids[i], SIGKILL);
            ::waitpid(pids[i], &status, 0);
        }
    }
}

}  // namespace
