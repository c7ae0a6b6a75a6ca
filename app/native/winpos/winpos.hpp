#pragma once
// Keeps the main window where the user left it, brings it forward on request, and runs the
// test-command hook. The window system is reached through the two small interfaces below, which
// the desktop shell implements (and tests replace with fakes).
//
// Every failure here is silent: a window request that fails is ignored, a missing file gives
// the default placement.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "winpos/geometry.hpp"
#include "winpos/test_commands.hpp"

namespace winpos {

// One window. Every method is called on the main thread.
class Window {
public:
    virtual ~Window() = default;
    // Outer position and size in logical units; none while the window system cannot tell.
    virtual std::optional<Frame> frame() const = 0;
    virtual bool visible() const = 0;
    virtual bool minimized() const = 0;
    virtual bool focused() const = 0;
    // Outer size in logical units.
    virtual void set_size(double w, double h) = 0;
    // Outer top-left corner in logical units.
    virtual void set_position(double x, double y) = 0;
    virtual void show() = 0;
    virtual void unminimize() = 0;
    virtual void focus() = 0;
    virtual void hide() = 0;
};

// The application as far as window placement needs it.
class Desktop {
public:
    virtual ~Desktop() = default;
    // The window labelled "main", or null. Main thread only.
    virtual Window* main_window() = 0;
    // Monitor areas in the window system's order; empty when they cannot be read. Main thread only.
    virtual std::vector<Rect> monitors() const = 0;
    // The mouse position; none when it cannot be read. Main thread only.
    virtual std::optional<Point> pointer() const = 0;
    // Runs `task` on the main thread and returns once it has run (at once when called there).
    virtual void run_on_main(std::function<void()> task) = 0;
};

// The window's frame; none when it cannot be read.
std::optional<Frame> frame(const Window& window);

// Writes window.json when the window is visible and not minimised. Main thread.
void save(const Window& window);

// Sizes and places the main window from window.json, the monitors and the pointer. Main thread.
void restore(Window& window, const Desktop& desktop);

// Shows, unminimises and focuses the main window, in that order. Any thread: from another
// thread the requests are made on the main thread and this waits for them. Null without a
// main window.
Window* show_main(Desktop& desktop);

// What the test commands reach beyond the window: the features that own them hand them in, so
// that window placement knows nothing of those features. An empty member makes its line do nothing.
struct TestHookActions {
    // The selected-text delivery; "copy" runs it on a new detached thread, so the hook keeps polling
    // while the delivery waits.
    std::function<void()> copy;
    // "shift6 X": called on the hook's thread with X.
    std::function<void(const std::string& text)> screen_shortcut;
};

// Executes one test command on the main window. Main thread.
void execute(Window& window, const TestCommand& command, const std::filesystem::path& frame_log,
             const TestHookActions& actions = {});

// One reader of the test-command file: each poll executes the lines appended since the last.
class TestHook {
public:
    TestHook(Desktop& desktop, std::filesystem::path commands, std::filesystem::path frame_log,
             TestHookActions actions = {});
    // Reads the file (an unreadable file counts as empty) and executes its new lines in order,
    // each on the main thread. A line is skipped while there is no main window.
    void poll();

private:
    Desktop& desktop_;
    std::filesystem::path commands_;
    std::filesystem::path frame_log_;
    TestHookActions actions_;
    CommandFileCursor cursor_;
};

// When OV_TEST_CMDS is set to valid text, starts a thread that polls the command file every
// 300 ms for as long as the process runs; OV_TEST_FRAME_LOG names the frame log. `desktop` must
// live as long as the process.
void test_hook(Desktop& desktop, TestHookActions actions = {});

}  // namespace winpos
