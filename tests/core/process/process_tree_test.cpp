/*
 * Runs process::kill_tree against real processes: once on a scattered tree, once on a leader that
 * has already ended. Each test starts a leader in a new group, learns the pids to look for, kills
 * the tree by the leader's pid and asks support::left_running what remains. The leader is reaped
 * only after the kill, so its pid still names the right process when kill_tree gets it.
 */
#include "process/process_tree.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process/spawn.hpp"
#include "support/scattered_tree.hpp"
#include "support/scoped_env.hpp"

namespace {

process::Child start(const std::vector<std::string>& argv) {
    auto child = process::spawn(process::SpawnOptions{.argv = argv, .new_group = true, .err = process::Stdio::null});
    EXPECT_TRUE(child.ok()) << child.error();
    return child.ok() ? std::move(child).value() : process::Child{};
}

TEST(KillTree, EndsWhatLeftTheGroupAndNothingElse) {
    support::TempDir dir;
    const auto script = support::write_scattered_tree(dir.path());
    process::Child outsider = start({"/bin/sleep", "300"});
    process::Child leader = start({"/usr/bin/python3", script.string(), "leader", dir.path().string()});
    ASSERT_GT(leader.pid, 0);
    ASSERT_TRUE(support::scattered_tree_ready(dir.path()));

    process::kill_tree(leader.pid);

    auto status = process::wait_status(leader.pid);
    ASSERT_TRUE(status.ok());
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL);
    const auto pids = support::scattered_pids(dir.path());
    // The leader, the child, the caller, the orphan and the five sessions it waited for.
    EXPECT_GE(pids.size(), 9u);
    EXPECT_EQ(support::left_running(pids), std::vector<pid_t>{});

    // The outsider is a child of this test too, so a kill that went by the common parent would hit
    // it.
    EXPECT_TRUE(support::process_alive(outsider.pid)) << "a process outside the tree was killed";
    ::kill(outsider.pid, SIGKILL);
    ASSERT_TRUE(process::wait_status(outsider.pid).ok());
}

TEST(KillTree, ALeaderThatHasEndedTakesItsGroupWithIt) {
    // The shell ends at once; its child stays in the group, unreaped by anyone but its new parent.
    process::Child leader = start({"/bin/sh", "-c", "sleep 300 & echo $! > /dev/null"});
    ASSERT_GT(leader.pid, 0);
    siginfo_t info{};
    // WNOWAIT waits for the shell's end but leaves it a zombie, which keeps its pid, also the
    // group's id, from being reused.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(leader.pid), &info, WEXITED | WNOWAIT), 0);
    std::vector<pid_t> group;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only names made of digits are pids; one such as "self" would make std::stoi throw.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(name);
        if (pid != leader.pid && ::getpgid(pid) == leader.pid) group.push_back(pid);
    }
    ASSERT_EQ(group.size(), 1u);

    process::kill_tree(leader.pid);

    EXPECT_EQ(support::left_running(group), std::vector<pid_t>{});
    ASSERT_TRUE(process::wait_status(leader.pid).ok());
}

}  // namespace
