#pragma once
// What the setup sequence and the event handlers ask of the desktop shell. The application wires
// it to the real window, tray and key grab; tests record the calls.
//
// Every member is called on the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace setup {

struct MenuItem {
    std::string id;
    std::string text;
};

class Host {
public:
    virtual ~Host() = default;

    // Starts `body` on a new thread with the default stack; the exit step join_threads waits for it.
    virtual void spawn_thread(std::function<void()> body) = 0;

    // Builds the tray icon with `items` in order; `on_item` receives the chosen item's id and
    // `on_click` runs when the icon itself is clicked.
    virtual util::Result<void, std::string> build_tray(const std::vector<MenuItem>& items,
                                                       std::function<void(const std::string& id)> on_item,
                                                       std::function<void()> on_click) = 0;

    virtual bool has_main_window() = 0;
    virtual void set_main_title(const std::string& title) = 0;
    virtual void restore_main_position() = 0;
    virtual void save_main_position() = 0;
    virtual void show_main() = 0;
    virtual void hide_window(const std::string& label) = 0;
    virtual void start_test_hook() = 0;

    // Grabs `accelerator` system-wide; `on_press` runs on each key press.
    virtual util::Result<void, std::string> register_shortcut(const std::string& accelerator,
                                                              std::function<void()> on_press) = 0;

    // Ends the event loop; the run-event callback then sees the exit.
    virtual void exit(int status) = 0;

    // Seconds since the Unix epoch; nothing when the clock is earlier than the epoch.
    virtual std::optional<std::uint64_t> now_seconds() = 0;

    // One diagnostic line, written to standard error with its line end.
    virtual void print_error(const std::string& line) = 0;
};

}  // namespace setup
