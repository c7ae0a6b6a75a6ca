#pragma once
// The application's shape: setup before the event loop, the window-event handler and the
// run-event callback. All of it runs on the main thread.

#include <string>

#include "setup/features.hpp"
#include "setup/host.hpp"
#include "util/result.hpp"

namespace setup {

inline constexpr const char* kShortcut = "super+shift+Digit6";

// "Orvane v{version}".
std::string window_title();

// Starts the services, builds the tray, prepares the main window, starts the test hook and grabs the
// shortcut. Fails only when the tray cannot be built ("tray icon error: {error}"), after running the
// exit steps for the services it had started; a shortcut that cannot be grabbed is reported on
// standard error and setup goes on.
util::Result<void, std::string> run(Host& host, const Features& features);

// The tray menu: "show" brings the main window forward, "quit" ends the application with status 0.
void on_tray_item(Host& host, const std::string& id);

enum class WindowEventKind { Moved, Resized, CloseRequested, Focused, Other };

struct WindowEvent {
    std::string label;
    WindowEventKind kind = WindowEventKind::Other;
    // For Focused: whether the window gained (true) or lost the focus.
    bool focused = false;
};

// Returns true when the window must not close: a close request hides the window instead.
bool on_window_event(Host& host, const Features& features, const WindowEvent& event);

enum class RunEventKind { Exit, Reopen, Other };

struct RunEvent {
    RunEventKind kind = RunEventKind::Other;
    bool has_visible_windows = false;
};

void on_run_event(Host& host, const Features& features, const RunEvent& event);

}  // namespace setup
