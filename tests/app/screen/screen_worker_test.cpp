/*
 * Runs the screen worker against a small Python script that takes the overlay's place, and judges
 * it by two files: the worker's own log and the notes the overlays write about themselves. The
 * worker keeps one spare overlay waiting for input: a request goes to that spare, a new spare is
 * spawned behind it, and the next request closes the overlay if it is still open. Requests take
 * effect in the background, so the tests wait for an expected number of log lines before reading
 * them by position. Process ids taken from the log are then matched with those in the notes. The
 * fixture sets up the folders and environment before the worker starts and stops the worker before
 * they go.
 */
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/commands/command_support.hpp"
#include "app/runner/script_files.hpp"
#include "screen/request.hpp"
#include "screen/worker.hpp"
#include "support/process_alive.hpp"
#include "support/scoped_env.hpp"

namespace {

using support::process_alive;
using script_files::read_text;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

// Stands in for the overlay: notes its pid and its own child's, then the request line it reads,
// and then waits (or ends at once with status 3 when OVERLAY_MODE is "exit").
constexpr const char* kOverlay = R"(import os, subprocess, sys, time
def note(text):
    with open(os.environ["OVERLAY_LOG"], "a") as log:
        log.write("%d %s\n" % (os.getpid(), text))
child = subprocess.Popen(["sleep", "300"], stdin=subprocess.DEVNULL)
note("child %d" % child.pid)
line = sys.stdin.readline()
if not line:
    sys.exit(0)
note("line " + line.rstrip("\n"))
if os.environ.get("OVERLAY_MODE") == "exit":
    child.kill()
    sys.exit(3)
time.sleep(300)
)";

// A file that does not exist yet gives an empty list, so the polling loops can call this before
// anything has been written.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Waits (bounded, generously for a loaded machine) until `done` holds.
bool eventually(const std::function<bool()>& done) {
    // 400 rounds of 25 ms make about 10 s, plus whatever the checks themselves take. The check
    // after the loop covers a condition that became true during the last sleep.
    for (int i = 0; i < 400; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return done();
}

class ScreenWorker : public ::testing::Test {
protected:
    // Writing to an overlay that has died would raise SIGPIPE and end the whole test program. With
    // the signal ignored the write fails with an error instead, which the dead spare's test
    // depends on.
    ScreenWorker() {
        ::signal(SIGPIPE, SIG_IGN);
        std::filesystem::create_directories(root_.path() / "scripts");
        std::ofstream(root_.path() / "scripts/screen_translate.py") << kOverlay;
    }
    // The body runs before the members are destroyed, so the worker is stopped while its folders
    // and environment still exist, also when an ASSERT has left the test early.
    ~ScreenWorker() override { screen::stop_worker(); }

    // The screen log's messages, time stamps cut off.
    std::vector<std::string> log() const {
        std::vector<std::string> out;
        for (const auto& line : lines_of(home_.path() / "Library/Logs/Orvane/screen.log")) {
            // Cuts through the first space. A line without one is kept whole, because `npos + 1`
            // wraps round to 0.
            out.push_back(line.substr(line.find(' ') + 1));
        }
        return out;
    }
    std::size_t logged() const { return log().size(); }

    // Overlay pid -> what it noted.
    std::vector<std::string> notes() const { return lines_of(overlay_log_); }
    // The result is made of pairs, an overlay at each even index and its child right after it:
    // "120 child 121" adds 120 and 121. The pattern must match the whole line, so the notes about
    // request lines add nothing.
    std::vector<pid_t> all_pids() const {
        std::vector<pid_t> pids;
        static const std::regex child(R"((\d+) child (\d+))");
        for (const auto& line : notes()) {
            std::smatch m;
            if (std::regex_match(line, m, child)) {
                pids.push_back(std::stoi(m[1]));
                pids.push_back(std::stoi(m[2]));
            }
        }
        return pids;
    }
    // The message must contain "pid=". `stoi` stops at the first character that is not a digit, so
    // "pid=120 request=7" gives 120.
    static pid_t pid_in(const std::string& message) { return std::stoi(message.substr(message.find("pid=") + 4)); }

    support::TempHome home_;
    support::TempDir root_;
    // Built from `root_` and used by `overlay_env_`, so it has to stay declared between the two.
    std::filesystem::path overlay_log_ = root_.path() / "overlays.log";
    support::ScopedEnv ov_root_{"OV_ROOT", root_.path().string()};
    support::ScopedEnv python_{"OV_PYTHON", "/usr/bin/python3"};
    support::ScopedEnv overlay_env_{"OVERLAY_LOG", overlay_log_.string()};
};

TEST(ScreenRequest, LineIsCompactJson) {
    // The first field is left out of the line, and a missing target becomes null. The closing
    // newline matters because the overlay reads its request with `readline`.
    EXPECT_EQ(screen::request_line({"x", std::string("zh"), 17}), "[\"zh\",17]\n");
    EXPECT_EQ(screen::request_line({"x", std::nullopt, 0}), "[null,0]\n");
    EXPECT_EQ(screen::request_line({"x", std::string("a\"b\\c"), 5}), "[\"a\\\"b\\\\c\",5]\n");
}

TEST_F(ScreenWorker, TwoPressesOpenThenCloseAndExitLeavesNoProcess) {
    screen::ScreenTranslate::start();
    ASSERT_TRUE(eventually([&] { return logged() == 1; }));
    screen::toggle("hotkey", std::nullopt);
    // The four lines are the first spare's start, the press, the request handed to that spare, and
    // the start of the next spare.
    ASSERT_TRUE(eventually([&] { return logged() == 4; }));
    auto first = log();
    EXPECT_THAT(first, ElementsAre(MatchesRegex("process spawned pid=[0-9]+"), "hotkey received",
                                   MatchesRegex("overlay requested pid=[0-9]+ request=[0-9]+"),
                                   MatchesRegex("process spawned pid=[0-9]+")));
    pid_t active = pid_in(first[0]);
    EXPECT_EQ(pid_in(first[2]), active);
    ASSERT_TRUE(eventually([&] { return notes().size() >= 2 && !lines_of(overlay_log_).empty(); }));
    ASSERT_TRUE(eventually([&] {
        for (const auto& n : notes()) {
            // Only the start of the note is compared, since the request number after the comma is
            // not known here. The pid in front proves that the requested overlay, not the new
            // spare, read the line.
            if (n.rfind(std::to_string(active) + " line [null,", 0) == 0) return true;
        }
        return false;
    }));

    // Another source and another target still count as the second press: it closes the open
    // overlay and adds just its own "received" line.
    screen::toggle("test shortcut", std::string("en"));
    ASSERT_TRUE(eventually([&] { return logged() == 5; }));
    EXPECT_EQ(log()[4], "test shortcut received");
    // Two overlays with one child each make four pids.
    ASSERT_TRUE(eventually([&] { return all_pids().size() == 4; }));
    // The overlays note their pids as they start, in whatever order a loaded machine runs them:
    // the closed one's child is found by its parent's pid.
    auto pids = all_pids();
    auto closed = std::find(pids.begin(), pids.end(), active);
    // An even index shows that the match is an overlay's own entry, which also guarantees that its
    // child's pid follows.
    ASSERT_TRUE(closed != pids.end() && (closed - pids.begin()) % 2 == 0);
    pid_t closed_child = *(closed + 1);
    EXPECT_FALSE(process_alive(active));
    EXPECT_TRUE(eventually([&] { return !process_alive(closed_child); })) << "the overlay's own child ends with it";

    screen::stop_worker();
    // This time the list also holds the unused spare and its child, which must end with the
    // worker.
    for (pid_t pid : all_pids()) EXPECT_TRUE(eventually([&] { return !process_alive(pid); })) << pid;
    EXPECT_EQ(logged(), 5u) << "no third overlay";
}

TEST_F(ScreenWorker, AnOverlayThatEndedIsLoggedBeforeTheNextRequestOpensAnother) {
    // Set before the worker starts, so that the first spare already inherits it.
    support::ScopedEnv mode("OVERLAY_MODE", "exit");
    screen::ScreenTranslate::start();
    ASSERT_TRUE(eventually([&] { return logged() == 1; }));
    screen::toggle("app screen translation", std::string("zh"));
    // The fifth line comes without another press: the end of the overlay is noticed and logged by
    // itself.
    ASSERT_TRUE(eventually([&] { return logged() == 5; }));
    EXPECT_EQ(log()[4], "overlay finished status=exit status: 3");
    screen::toggle("hotkey", std::nullopt);
    ASSERT_TRUE(eventually([&] { return logged() == 8; }));
    auto lines = log();
    EXPECT_EQ(lines[5], "hotkey received");
    EXPECT_EQ(pid_in(lines[6]), pid_in(lines[3])) << "the spare took it";
}

TEST_F(ScreenWorker, ADeadSpareIsReplacedByAFreshOverlay) {
    screen::ScreenTranslate::start();
    ASSERT_TRUE(eventually([&] { return logged() == 1; }));
    pid_t spare = pid_in(log()[0]);
    // Once the child is noted, the script is running and its child belongs to the group that is
    // killed next.
    ASSERT_TRUE(eventually([&] { return !all_pids().empty(); }));
    ::kill(-spare, SIGKILL);
    // State Z means the process has ended but has not been waited for. Its end of the pipe is
    // closed by then, so the coming request is sure to meet a dead spare.
    ASSERT_TRUE(eventually([&] {
        std::ifstream stat("/proc/" + std::to_string(spare) + "/stat");
        std::string s;
        std::getline(stat, s);
        return s.find(") Z") != std::string::npos;
    }));
    screen::toggle("hotkey", std::nullopt);
    // One press adds five lines: the failed hand-over, a fresh overlay, the press, the request to
    // the fresh one, and the next spare.
    ASSERT_TRUE(eventually([&] { return logged() == 6; }));
    auto lines = log();
    EXPECT_EQ(lines[1], "overlay request failed pid=" + std::to_string(spare));
    EXPECT_THAT(lines[2], MatchesRegex("process spawned pid=[0-9]+"));
    EXPECT_EQ(lines[3], "hotkey received");
    EXPECT_EQ(pid_in(lines[4]), pid_in(lines[2]));
    EXPECT_THAT(lines[5], MatchesRegex("process spawned pid=[0-9]+"));
}

TEST_F(ScreenWorker, AnInterpreterThatCannotStartIsLoggedForEachTryAndTheRequestIsDropped) {
    // A folder in the interpreter's place: found, but not something that can run.
    support::ScopedEnv python("OV_PYTHON", root_.path().string());
    screen::ScreenTranslate::start();
    ASSERT_TRUE(eventually([&] { return logged() == 1; }));
    screen::toggle("hotkey", std::nullopt);
    // The three tries are the spare at the start, an overlay for the request, and the spare after
    // it. No "overlay requested" line appears, because there was nothing to hand the request to.
    ASSERT_TRUE(eventually([&] { return logged() == 4; }));
    EXPECT_THAT(log(), ElementsAre("overlay spawn failed: Permission denied", "overlay spawn failed: Permission denied",
                                   "hotkey received", "overlay spawn failed: Permission denied"));
    screen::stop_worker();
    EXPECT_EQ(logged(), 4u);
    EXPECT_TRUE(notes().empty()) << "no overlay ever ran";
}

TEST_F(ScreenWorker, WithoutHomeNothingIsLoggedAndOverlaysStillWork) {
    support::ScopedEnv no_home("HOME", std::nullopt);
    screen::ScreenTranslate::start();
    EXPECT_EQ(command_support::value_of("screen_translate_cmd", {{"target", "a\"b"}}), nullptr);
    // Without a log to count lines in, the overlay's own notes are the only sign that the request
    // arrived.
    EXPECT_TRUE(eventually([&] {
        for (const auto& n : notes()) {
            if (n.find(" line [\"a\\\"b\",") != std::string::npos) return true;
        }
        return false;
    }));
    EXPECT_FALSE(std::filesystem::exists(home_.path() / "Library"));
}

TEST(ScreenToggle, ARequestBeforeTheWorkerStartsIsDropped) {
    // No fixture starts a worker for this test, so both ways of asking must simply return, the
    // command with its usual null.
    screen::toggle("hotkey", std::nullopt);
    EXPECT_EQ(command_support::value_of("screen_translate_cmd", {{"target", "fr"}}), nullptr);
}

}  // namespace
