/*
 * Drives saving, restoring and showing the main window, and the file-fed test hook, against an
 * in-memory window and desktop. FakeWindow records the changing calls as strings, so a test can
 * compare both what was asked and in which order. FakeDesktop hands out that window and runs
 * main-thread tasks at once on the calling thread, so effects are visible as soon as a call
 * returns. The hook tests append lines to a command file, call poll by hand, and then look at the
 * recorded calls or the frame log.
 */
#include "winpos/winpos.hpp"

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "util/file_io.hpp"
#include "winpos/window_file.hpp"

namespace winpos {
namespace {

// A window that records the requests it gets, in order.
class FakeWindow : public Window {
public:
    // An empty value stands for a window whose frame cannot be read. The setters still record
    // their call then, but change no frame.
    std::optional<Frame> current = Frame{10, 20, 900, 500};
    bool is_visible = true;
    bool is_minimized = false;
    bool is_focused = false;
    std::vector<std::string> calls;

    std::optional<Frame> frame() const override { return current; }
    bool visible() const override { return is_visible; }
    bool minimized() const override { return is_minimized; }
    bool focused() const override { return is_focused; }
    void set_size(double w, double h) override {
        // The cast drops fractions in the record, so 600.5 is logged as 600, while current keeps
        // the exact value.
        calls.push_back("size " + std::to_string(int(w)) + " " + std::to_string(int(h)));
        if (current) {
            current->w = w;
            current->h = h;
        }
    }
    void set_position(double x, double y) override {
        calls.push_back("position " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        if (current) {
            current->x = x;
            current->y = y;
        }
    }
    void show() override {
        calls.push_back("show");
        is_visible = true;
    }
    void unminimize() override {
        calls.push_back("unminimize");
        is_minimized = false;
    }
    void focus() override {
        calls.push_back("focus");
        is_focused = true;
    }
    void hide() override {
        calls.push_back("hide");
        is_visible = false;
    }
};

class FakeDesktop : public Desktop {
public:
    FakeWindow window;
    bool has_window = true;
    std::vector<Rect> screens{Rect{0, 0, 1920, 1080}};
    std::optional<Point> mouse = Point{960, 540};
    // Counts the tasks handed to run_on_main, which lets a test prove that work was sent there, or
    // that none was.
    int main_thread_runs = 0;

    // The desktop keeps ownership of the window. Clearing has_window makes the lookup fail without
    // losing the calls already recorded.
    Window* main_window() override { return has_window ? &window : nullptr; }
    std::vector<Rect> monitors() const override { return screens; }
    std::optional<Point> pointer() const override { return mouse; }
    void run_on_main(std::function<void()> task) override {
        ++main_thread_runs;
        task();
    }
};

class WinposTest : public ::testing::Test {
protected:
    support::TempHome home;
    // Built from home, so it must stay declared after it: members are initialised in declaration
    // order.
    std::filesystem::path window_json = home.path() / ".config" / "com.orvane.app" / "window.json";

    void write(const std::filesystem::path& path, const std::string& text) {
        // An ofstream does not create folders, so the parent has to exist before the file is
        // opened.
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the code under test reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
};

TEST_F(WinposTest, SaveWritesTheFrameOfAVisibleWindow) {
    FakeWindow window;
    window.current = Frame{100, 200, 800, 600.5};
    save(window);
    EXPECT_EQ(util::read_file(window_json).value(), R"({"x":100,"y":200,"w":800,"h":600.5})");
}

TEST_F(WinposTest, HiddenOrMinimisedWindowNeverOverwritesTheFile) {
    // The text is not valid JSON on purpose. Any save that got through would replace it, so one
    // comparison at the end covers the hidden, the minimised and the unreadable window.
    write(window_json, "kept");
    FakeWindow hidden;
    hidden.is_visible = false;
    save(hidden);
    FakeWindow minimised;
    minimised.is_minimized = true;
    save(minimised);
    FakeWindow unknown_frame;
    unknown_frame.current.reset();
    save(unknown_frame);
    EXPECT_EQ(util::read_file(window_json).value(), "kept");
}

TEST_F(WinposTest, RestoreSetsSizeThenPosition) {
    write(window_json, R"({"x":100,"y":200,"w":700,"h":400})");
    FakeDesktop desktop;
    restore(desktop.window, desktop);
    // The order is part of the check: the size is applied before the position.
    EXPECT_EQ(desktop.window.calls, (std::vector<std::string>{"size 700 400", "position 100 200"}));
}

TEST_F(WinposTest, RestoreWithCorruptFileCentresTheDefaultSizeUnderThePointer) {
    write(window_json, R"({"x":100,"y":)");
    FakeDesktop desktop;
    desktop.screens = {Rect{0, 0, 1920, 1080}, Rect{1920, 0, 1280, 1024}};
    // The pointer is on the second screen, which spans x from 1920 to 3200. Centring 900 by 500
    // there gives x = 1920 + (1280 - 900) / 2 = 2110 and y = (1024 - 500) / 2 = 262.
    desktop.mouse = Point{2000, 10};
    restore(desktop.window, desktop);
    EXPECT_EQ(desktop.window.calls, (std::vector<std::string>{"size 900 500", "position 2110 262"}));
}

TEST_F(WinposTest, ShowMainShowsUnminimisesAndFocusesInOrderOnTheMainThread) {
    FakeDesktop desktop;
    EXPECT_EQ(show_main(desktop), &desktop.window);
    // The fake starts visible and not minimised, so the three calls are made whatever state the
    // window is in.
    EXPECT_EQ(desktop.window.calls, (std::vector<std::string>{"show", "unminimize", "focus"}));
    EXPECT_EQ(desktop.main_thread_runs, 1);

    desktop.has_window = false;
    EXPECT_EQ(show_main(desktop), nullptr);
}

class TestHookTest : public WinposTest {
protected:
    support::TempDir dir;
    // Built from dir, as is log, so both must stay declared after it.
    std::filesystem::path commands = dir.path() / "commands";
    std::filesystem::path log = dir.path() / "frames.log";
    FakeDesktop desktop;

    void append(const std::string& text) {
        std::ofstream(commands, std::ios::binary | std::ios::app) << text;
    }
    std::string log_text() {
        auto text = util::read_file(log);
        // A missing log reads the same as an empty one. A test that has to tell them apart checks
        // for the file itself.
        return text ? text.value() : "";
    }
};

TEST_F(TestHookTest, LinesPresentAtStartRunOnTheFirstPollInOrder) {
    append("frame\nhide\nframe\n");
    TestHook hook(desktop, commands, log);
    hook.poll();
    // The first flag is visibility. It turns false in the second line, which shows that hide took
    // effect before the next frame line was read.
    EXPECT_EQ(log_text(), "10 20 900 500 true false\n10 20 900 500 false false\n");
    EXPECT_EQ(desktop.window.calls, std::vector<std::string>{"hide"});
}

TEST_F(TestHookTest, AnAppendedMoveRunsOnce) {
    TestHook hook(desktop, commands, log);
    hook.poll();
    append("move 100 200\n");
    hook.poll();
    // The second poll finds nothing new, so a line that has run is not run again.
    hook.poll();
    EXPECT_EQ(desktop.window.calls, std::vector<std::string>{"position 100 200"});
}

TEST_F(TestHookTest, Shift6GoesToItsCallbackWithoutTheWindow) {
    std::vector<std::string> sent;
    TestHookActions actions;
    actions.screen_shortcut = [&sent](const std::string& text) { sent.push_back(text); };
    TestHook hook(desktop, commands, log, actions);
    // The middle line has no text after the command and must not reach the callback.
    append("shift6 en\nshift6\nshift6 zh-tw\n");
    hook.poll();
    EXPECT_EQ(sent, (std::vector<std::string>{"en", "zh-tw"}));
    EXPECT_TRUE(desktop.window.calls.empty());

    // A new hook starts at the top of the file and meets the same lines again, this time with no
    // callback set, and must get past them without touching the window.
    TestHook without(desktop, commands, log);
    without.poll();
    EXPECT_TRUE(desktop.window.calls.empty());
}

TEST_F(TestHookTest, MalformedLinesDoNothing) {
    append("shift6\nmove 10\nmove 10 abc\n\nframe extra\n");
    TestHook hook(desktop, commands, log);
    hook.poll();
    EXPECT_TRUE(desktop.window.calls.empty());
    EXPECT_EQ(log_text(), "");
}

TEST_F(TestHookTest, TruncatedThenAppendedHideRunsAgain) {
    append("hide\n");
    TestHook hook(desktop, commands, log);
    hook.poll();
    std::ofstream(commands, std::ios::trunc).close();
    // This poll lets the hook see the empty file. The line appended next has the same five bytes
    // as the first, so after it the length alone would look unchanged.
    hook.poll();
    append("hide\n");
    hook.poll();
    EXPECT_EQ(desktop.window.calls, (std::vector<std::string>{"hide", "hide"}));
}

TEST_F(TestHookTest, LinesAreSkippedWithoutAMainWindowAndAMissingFileRunsNothing) {
    TestHook missing(desktop, dir.path() / "absent", log);
    missing.poll();
    append("hide\n");
    desktop.has_window = false;
    TestHook hook(desktop, commands, log);
    hook.poll();
    desktop.has_window = true;
    // The line was used up by the poll that found no window, so it does not run late once a window
    // is there.
    hook.poll();
    EXPECT_TRUE(desktop.window.calls.empty());
}

TEST_F(TestHookTest, NoHookWhenTheCommandPathIsNotText) {
    // The byte 0xff cannot occur in UTF-8, so the path names a real file but is not valid text.
    const std::string not_text = (dir.path() / "commands-\xff").string();
    std::ofstream(not_text) << "hide\n";
    support::ScopedEnv env("OV_TEST_CMDS", not_text);
    // A hook thread, once started, polls for as long as the process runs.
    auto* watched = new FakeDesktop();
    test_hook(*watched);
    // Gives a hook thread, had one been started, time to read the hide line and send it to the
    // main thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(watched->main_thread_runs, 0);
}

TEST_F(TestHookTest, CopyRunsTheDeliveryOnAThreadOfItsOwnAndTheHookGoesOn) {
    std::promise<std::thread::id> ran;
    TestHookActions actions;
    actions.copy = [&ran] { ran.set_value(std::this_thread::get_id()); };
    append("copy\nhide\n");
    TestHook hook(desktop, commands, log, actions);
    hook.poll();
    auto delivery = ran.get_future();
    // FakeDesktop runs tasks on the calling thread, so a different id shows that the delivery went
    // through neither poll itself nor run_on_main. The get call waits until the delivery has run.
    EXPECT_NE(delivery.get(), std::this_thread::get_id());
    EXPECT_EQ(desktop.window.calls, (std::vector<std::string>{"hide"}));
}

TEST_F(TestHookTest, FrameWithUnreadableFrameWritesNothing) {
    desktop.window.current.reset();
    append("frame\n");
    TestHook hook(desktop, commands, log);
    hook.poll();
    // log_text would give an empty string for an empty log too, so this checks that the file was
    // not even created.
    EXPECT_FALSE(std::filesystem::exists(log));
}

}  // namespace
}  // namespace winpos
