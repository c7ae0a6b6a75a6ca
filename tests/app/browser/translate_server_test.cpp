// Starting, finding and replacing the page-translation server.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/browser/browser_sandbox.hpp"
#include "browser/loopback_port.hpp"
#include "browser/server_processes.hpp"
#include "browser/translate_server.hpp"
#include "process/spawn.hpp"

namespace {

using namespace std::chrono_literals;
using browser_test::BrowserSandbox;

// Signal 0 delivers nothing and only asks whether the pid exists. An exited child that has not
// been reaped still passes that check, so a non-empty command line is required as well.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0 && !browser::command_line_of(pid).empty(); }

// A process of the test's own, stopped and reaped when the test ends.
class Decoy {
public:
    // A failed start is reported with EXPECT because a constructor cannot leave through ASSERT;
    // pid_ then keeps its -1.
    explicit Decoy(const std::vector<std::string>& argv, std::vector<std::pair<std::string, std::string>> env = {}) {
        auto started = process::spawn(process::SpawnOptions{.argv = argv, .env = std::move(env)});
        EXPECT_TRUE(started.ok());
        if (started) pid_ = started->pid;
    }
    ~Decoy() {
        // Without this guard a failed start would call kill(-1, SIGKILL), which reaches every
        // process the user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        // SIGKILL cannot be caught, so the wait ends soon, and it keeps the decoy from staying
        // behind as a zombie.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

TEST(ServerCommandLine, MatchesOnlyAnInterpreterWithExactlyOurScript) {
    const std::string script = "/opt/orvane/browser/translate_server.py";
    struct Case {
        std::vector<std::string> argv;
        bool matches;
    };
    // A match needs three things at once: a Python interpreter first, the script's full path
    // second, and nothing after it. With "--extra" the first two elements are right, but the third
    // refuses it; with only the script, the interpreter is missing.
    const Case cases[] = {
        {{"/usr/bin/python3", script}, true},
        {{"python3.11", script}, true},
        {{"/usr/bin/python3", "/elsewhere/browser/translate_server.py"}, false},
        {{"/usr/bin/python3", "translate_server.py"}, false},
        {{"/usr/bin/python3", script, "--extra"}, false},
        {{"/usr/bin/python3", "-c", "pass", script}, false},
        {{"/usr/bin/vim", script}, false},
        {{script}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(browser::is_server_command_line(c.argv, script), c.matches) << ::testing::PrintToString(c.argv);
    }
}

// With one server of ours starting, a restart leaves exactly one running, and a new one;
// `replaced` receives the pid of the server it replaced.
void restart_expecting_a_new_server(const std::string& script, pid_t& replaced) {
    // A failed ASSERT leaves only this function. A caller that goes on to use `replaced` has to
    // check for the failure itself.
    ASSERT_TRUE(browser::wait_for_translate_server());
    auto before = browser::find_servers(script);
    ASSERT_EQ(before.size(), 1u);
    replaced = before.front();

    browser::restart_translate_server();
    ASSERT_TRUE(browser::wait_for_translate_server());
    auto after = browser::find_servers(script);
    ASSERT_EQ(after.size(), 1u);
    // A count of one would also hold if the restart had done nothing; the changed pid rules that
    // out.
    EXPECT_NE(after.front(), replaced);
}

TEST(TranslateServer, StartsOnceAndServesItsPort) {
    BrowserSandbox sandbox;
    EXPECT_TRUE(browser::find_servers(sandbox.script()).empty());
    browser::start_translate_server();
    // The second call comes before anything has waited for the first server, so the count of one
    // below also covers a server that is still starting.
    browser::start_translate_server();
    EXPECT_TRUE(browser::wait_for_translate_server());
    EXPECT_EQ(browser::find_servers(sandbox.script()).size(), 1u);

    browser::stop_translate_servers();
    EXPECT_TRUE(browser::find_servers(sandbox.script()).empty());
    // Checked right after the stop, with no wait between, so stopping has to last until the port
    // is released.
    EXPECT_TRUE(browser::port_free(static_cast<std::uint16_t>(sandbox.port())));
}

TEST(TranslateServer, RestartReplacesOurServerAndLeavesLookAlikesAlone) {
    BrowserSandbox sandbox;
    // Same file name in another folder, and our script's name inside another command line:
    // a match by name would stop both.
    support::TempDir elsewhere;
    std::filesystem::create_directories(elsewhere.path() / "browser");
    const std::string other_script = (elsewhere.path() / "browser/translate_server.py").string();
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(other_script) << "import time\ntime.sleep(60)\n";
    Decoy same_name({"/usr/bin/python3", other_script});
    Decoy mentions_it({"/usr/bin/python3", "-c", "import time; time.sleep(60)", sandbox.script()});

    browser::start_translate_server();
    pid_t replaced = 0;
    // If the helper failed early, `replaced` could still be 0, and kill(0, 0) asks about the
    // test's own process group, so the checks below would mean nothing.
    ASSERT_NO_FATAL_FAILURE(restart_expecting_a_new_server(sandbox.script(), replaced));
    EXPECT_FALSE(alive(replaced));
    EXPECT_TRUE(alive(same_name.pid()));
    EXPECT_TRUE(alive(mentions_it.pid()));
}

TEST(TranslateServer, AServerOfAnotherSessionIsNeverStopped) {
    BrowserSandbox sandbox;
    // The same installed copy run by another session (another HOME) holds the port.
    support::TempDir other_home;
    Decoy theirs({"/usr/bin/python3", sandbox.script()}, {{"HOME", other_home.path().string()}});
    // The wait succeeds although the server belongs to another session, while find_servers, which
    // looks only for our own, stays empty.
    ASSERT_TRUE(browser::wait_for_translate_server());
    EXPECT_TRUE(browser::find_servers(sandbox.script()).empty());

    browser::restart_translate_server();
    browser::stop_translate_servers();
    EXPECT_TRUE(alive(theirs.pid()));
    // Being alive is not enough: the other session's server must still be accepting connections
    // after both calls.
    EXPECT_TRUE(browser::port_accepts(static_cast<std::uint16_t>(sandbox.port()), 120ms));
}

TEST(TranslateServer, RestartAlsoStopsAServerThisProcessDidNotStart) {
    BrowserSandbox sandbox;
    // As left behind by an earlier run of the application.
    auto earlier = process::start_detached({"/usr/bin/python3", sandbox.script()});
    ASSERT_TRUE(earlier.ok());
    pid_t replaced = 0;
    // This process never started the server, so it can only be found among the running processes.
    // Nothing follows the helper, so its early return needs no check.
    restart_expecting_a_new_server(sandbox.script(), replaced);
}

}  // namespace
