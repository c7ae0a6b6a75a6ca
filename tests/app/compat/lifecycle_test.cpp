/*
 * Starts and stops real compatibility servers through the commands and the functions behind them,
 * then looks at the process list to see what is left. Each test has its own sandbox, whose script
 * and program paths tell its servers from those of other tests. Servers are found by command line,
 * and the port is probed with a key to see whose server answers. The cases cover switching on and
 * off, the relay flag, a server that hangs and one that belongs to another session.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "browser/server_processes.hpp"
#include "command_support.hpp"
#include "compat/port.hpp"
#include "compat/server.hpp"
#include "compat_sandbox.hpp"
#include "process/spawn.hpp"
#include "settings/settings.hpp"
#include "support/stopped_process.hpp"

namespace {

using command_support::value_of;
using compat::PortState;

// Matches both forms a server can have: the launcher script before the hand-over and the server
// program after it.
std::vector<pid_t> our_servers(const compat_test::CompatSandbox& sandbox) {
    auto programs = compat::server_programs();
    return browser::find_processes([&](const std::vector<std::string>& argv) {
        return compat::is_compat_server(argv, sandbox.script(), programs);
    });
}

// A process whose command line cannot be read, or is empty, counts as gone.
bool runs(pid_t pid) {
    auto argv = browser::command_line_of(pid);
    return !argv.empty();
}

TEST(CompatLifecycle, SwitchesOnAndOffLeavingOtherInstancesAlone) {
    compat_test::CompatSandbox sandbox;
    // Processes that merely mention the script, or serve a desktop client over stdio, are not ours.
    auto stdio = process::spawn(process::SpawnOptions{.argv = {"/usr/bin/python3", sandbox.script(), "--mcp-stdio"},
                                                      .in = process::Stdio::pipe});
    // The trailing "true" keeps the shell from replacing itself with sleep, which would drop the
    // script path from its command line. The group of its own lets the cleanup reach the sleep as
    // well.
    auto sleeper = process::spawn(process::SpawnOptions{.argv = {"/bin/sh", "-c", "sleep 600; true", sandbox.script(), "--host", "127.0.0.1"},
                                                        .new_group = true});
    ASSERT_TRUE(stdio.ok() && sleeper.ok());

    EXPECT_EQ(value_of("set_compat_api_cmd", {{"enabled", true}, {"lan", false}}), true);
    EXPECT_EQ(value_of("compat_api_status_cmd"), true);
    auto running = our_servers(sandbox);
    ASSERT_EQ(running.size(), 1u);
    // After the hand-over the server is `ov-compat` in the launcher's process.
    EXPECT_EQ(browser::command_line_of(running.front()).front(), sandbox.program());
    auto stored = settings::read_settings();
    EXPECT_EQ(stored.compat_api, true);

    // The answer says that the switch worked, so it is true for switching off too; the status
    // command tells the state.
    EXPECT_EQ(value_of("set_compat_api_cmd", {{"enabled", false}, {"lan", false}}), true);
    EXPECT_EQ(value_of("compat_api_status_cmd"), false);
    EXPECT_TRUE(our_servers(sandbox).empty());
    EXPECT_TRUE(runs(stdio->pid));
    EXPECT_TRUE(runs(sleeper->pid));
    // A negative pid signals the whole group, which only the sleeper has. The stdio process shares
    // the test's own group and must be signalled alone.
    for (pid_t pid : {stdio->pid, sleeper->pid}) {
        ::kill(pid == sleeper->pid ? -pid : pid, SIGKILL);
        process::wait_status(pid);
    }
}

TEST(CompatLifecycle, TheRelaySwitchRestartsWithOrWithoutRelay) {
    compat_test::CompatSandbox sandbox;
    // The relay address points at a local port with no listener, so the test never contacts a real
    // relay.
    support::ScopedEnv relay("OV_RELAY_BASE", "http://127.0.0.1:" + std::to_string(support::free_loopback_port()));
    // Empty unless exactly one server runs, so both comparisons below fail if the restart left
    // none or two.
    auto relay_flag = [&] {
        auto running = our_servers(sandbox);
        if (running.size() != 1) return std::optional<bool>();
        auto argv = browser::command_line_of(running.front());
        return std::optional<bool>(std::find(argv.begin(), argv.end(), "--relay") != argv.end());
    };
    EXPECT_EQ(value_of("set_compat_relay_cmd", {{"enabled", true}}), true);
    // Switching the relay on also switches the API on, as the relay needs a running server.
    EXPECT_EQ(settings::read_settings().compat_api, true);
    EXPECT_EQ(relay_flag(), true);
    EXPECT_EQ(value_of("set_compat_relay_cmd", {{"enabled", false}}), false);
    // False, not empty: the server still runs, now without the flag.
    EXPECT_EQ(relay_flag(), false);
    compat::stop_compat();
}

TEST(CompatLifecycle, AHungServerOfOursIsReplaced) {
    compat_test::CompatSandbox sandbox;
    ASSERT_TRUE(compat::spawn_compat().ok());
    auto first = our_servers(sandbox);
    ASSERT_EQ(first.size(), 1u);
    // A suspended process keeps its port but answers nothing, as a hung server would.
    ASSERT_TRUE(support::stop_process(first.front()));
    auto again = compat::spawn_compat();
    ASSERT_TRUE(again.ok()) << again.error();
    auto second = our_servers(sandbox);
    // One server with a new pid means that the hung one was removed, not just left beside its
    // replacement.
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second.front(), first.front());
    EXPECT_EQ(compat::compat_port(), PortState::Ours);
}

TEST(CompatLifecycle, AServerOfAnotherSessionIsNeverStoppedAndItsPortReadsBusy) {
    compat_test::CompatSandbox sandbox;
    // The same installed copy, started by another session: its own HOME and key, our exact
    // command line.
    support::TempDir other_home;
    compat_test::RunningServer theirs(sandbox, "their-key:fx", {}, {{"HOME", other_home.path().string()}});
    const auto port = static_cast<std::uint16_t>(sandbox.port());
    ASSERT_EQ(compat::probe_port(port, "their-key:fx"), PortState::Ours);
    // Its command line alone would pass is_compat_server(), so this checks that the search also
    // tells sessions apart.
    EXPECT_TRUE(our_servers(sandbox).empty());
    EXPECT_FALSE(compat::is_our_server(theirs.pid()));

    const std::string busy =
        "port " + std::to_string(sandbox.port()) + " is used by another app. Free it, then switch the API on again.";
    EXPECT_EQ(command_support::error_of("set_compat_api_cmd", {{"enabled", true}, {"lan", false}}), busy);
    auto info = value_of("compat_api_info_cmd");
    EXPECT_EQ(info["key"], "");
    EXPECT_TRUE(info["error"].get<std::string>().starts_with("port busy: ")) << info;
    // Switching off succeeds even though the port stays taken, since no server of this session is
    // left to stop.
    EXPECT_EQ(value_of("set_compat_api_cmd", {{"enabled", false}, {"lan", false}}), true);
    // Both ways of ending servers are called directly, to show that neither reaches the other
    // session's process.
    compat::kill_compat(SIGKILL);
    compat::stop_compat();

    EXPECT_TRUE(runs(theirs.pid()));
    EXPECT_EQ(compat::probe_port(port, "their-key:fx"), PortState::Ours);
}

}  // namespace
