// Screen areas in the real application: the test hook's "shift6" line, sent twice, hands the
// first request to the spare overlay waiting since start-up (which then lets the user mark an
// area with the real overlay script) and closes that overlay with the second. screen.log tells
// the story; at exit no overlay, and nothing an overlay started, is left running.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "e2e/running_app.hpp"
#include "support/pointer_grab.hpp"
#include "support/terminated_parts.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A screen.log line: its time stamp and its message.
struct LogLine {
    std::string stamp;
    std::string message;
};

std::vector<LogLine> log_lines(const fs::path& log) {
    std::vector<LogLine> lines;
    for (const auto& line : support::terminated_parts(read_text(log), '\n')) {
        auto space = line.find(' ');
        if (space != std::string::npos) lines.push_back({line.substr(0, space), line.substr(space + 1)});
    }
    return lines;
}

// The pid a "process spawned pid=N" line names; empty for any other line.
std::string spawned_pid(const LogLine& line) {
    const std::string prefix = "process spawned pid=";
    return line.message.rfind(prefix, 0) == 0 ? line.message.substr(prefix.size()) : std::string();
}

// Whether a live process of process group `group` is left (the overlay, or anything it started).
// Those killed but not yet reaped by whoever inherited them do not count.
bool group_has_members(const std::string& group) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::string stat = read_text(entry.path() / "stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) continue;
        // After the command's closing parenthesis: state, parent, group.
        std::string rest = stat.substr(close + 2);
        std::size_t first = rest.find(' '), second = rest.find(' ', first + 1), third = rest.find(' ', second + 1);
        if (rest[0] != 'Z' && rest.substr(second + 1, third - second - 1) == group) return true;
    }
    return false;
}

// Waits for the group's processes to end (a killed process takes its signal when it next runs).
bool group_ends(const std::string& group) {
    auto end = std::chrono::steady_clock::now() + 30s;
    while (group_has_members(group) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
    return !group_has_members(group);
}

// Super+Shift+6 on the test session's keyboard through XTest, with the server's key repeat on,
// as a user's keyboard has it.
class Chord {
public:
    Chord() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) return;
        XKeyboardControl control{};
        control.auto_repeat_mode = AutoRepeatModeOn;
        XChangeKeyboardControl(display_, KBAutoRepeatMode, &control);
        XSync(display_, False);
    }
    ~Chord() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool ok() const { return display_ != nullptr; }

    void press() { send(true); }
    void release() { send(false); }

private:
    void send(bool down) {
        const KeySym keys[] = {XK_Super_L, XK_Shift_L, XK_6};
        if (down) {
            for (KeySym key : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        } else {
            for (int i = 2; i >= 0; --i) {
                XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keys[i]), False, CurrentTime);
            }
        }
        XSync(display_, False);
    }
    Display* display_;
};

class ScreenAreaTest : public AppTest {
protected:
    fs::path log = dir.path() / "home" / "Library/Logs/Orvane/screen.log";

    // Waits until screen.log holds at least `count` lines; answers them.
    std::vector<LogLine> wait_for_lines(std::size_t count) {
        auto end = std::chrono::steady_clock::now() + 60s;
        std::vector<LogLine> lines = log_lines(log);
        while (lines.size() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            lines = log_lines(log);
        }
        return lines;
    }
};

TEST_F(ScreenAreaTest, TheShortcutLineOpensTheSpareThenClosesItAndExitLeavesNoOverlay) {
    app.start();
    // The spare started with the application.
    auto lines = wait_for_lines(1);
    ASSERT_EQ(lines.size(), 1u) << app.output();
    const std::string first_spare = spawned_pid(lines[0]);
    ASSERT_FALSE(first_spare.empty()) << lines[0].message;

    app.command("shift6 en");
    lines = wait_for_lines(4);
    ASSERT_EQ(lines.size(), 4u) << app.output();
    // The request, the former spare taking it (with the request's own time stamp), a new spare.
    EXPECT_EQ(lines[1].message, "test shortcut received");
    EXPECT_EQ(lines[2].message, "overlay requested pid=" + first_spare + " request=" + lines[1].stamp);
    const std::string second_spare = spawned_pid(lines[3]);
    ASSERT_FALSE(second_spare.empty()) << lines[3].message;
    EXPECT_NE(second_spare, first_spare);

    // The overlay lets the user mark an area: its selection tool holds the pointer. The second
    // line closes it, with everything it started (the pointer is free again); no overlay starts.
    ASSERT_TRUE(support::pointer_becomes(true)) << app.output();
    app.command("shift6 en");
    lines = wait_for_lines(5);
    ASSERT_EQ(lines.size(), 5u) << app.output();
    EXPECT_EQ(lines[4].message, "test shortcut received");
    EXPECT_TRUE(group_ends(first_spare));
    EXPECT_TRUE(support::pointer_becomes(false));
    EXPECT_TRUE(group_has_members(second_spare)) << "the spare waits for the next request";

    int status = app.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << app.output();
    EXPECT_TRUE(group_ends(second_spare));
    EXPECT_EQ(log_lines(log).size(), 5u) << read_text(log);
}

// Holding the shortcut: the key's repeats while it is down ask for nothing more; each new
// press asks once (the second closes the overlay the first opened).
TEST_F(ScreenAreaTest, AHeldShortcutAsksForOneAreaAndEachPressForOne) {
    Chord chord;
    ASSERT_TRUE(chord.ok());
    app.start();
    ASSERT_EQ(wait_for_lines(1).size(), 1u) << app.output();
    auto received = [this] {
        std::size_t n = 0;
        for (const auto& line : log_lines(log)) n += line.message == "hotkey received" ? 1 : 0;
        return n;
    };

    chord.press();
    std::this_thread::sleep_for(2s);
    chord.release();
    ASSERT_TRUE(eventually([&] { return received() >= 1; })) << app.output();
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(received(), 1u) << read_text(log);

    chord.press();
    std::this_thread::sleep_for(100ms);
    chord.release();
    ASSERT_TRUE(eventually([&] { return received() >= 2; })) << read_text(log);
    std::this_thread::sleep_for(500ms);
    chord.press();
    std::this_thread::sleep_for(100ms);
    chord.release();
    ASSERT_TRUE(eventually([&] { return received() >= 3; })) << read_text(log);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(received(), 3u) << read_text(log);
    app.stop();
}

}  // namespace
}  // namespace e2e
