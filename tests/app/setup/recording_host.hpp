/*
 * Stands in for the real host: the overrides that act append one line of text to a shared list, so
 * a test can compare a whole run at once. Callbacks handed over for the tray and the shortcut are
 * kept, and the test fires them later by hand. Public fields set beforehand choose the answers,
 * such as a tray failure or a missing main window.
 */
#pragma once
// A shell that records what setup and the handlers ask of it, in order.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "setup/host.hpp"

namespace setup_test {

class RecordingHost : public setup::Host {
public:
    std::vector<std::string> calls;
    std::optional<std::string> tray_error;
    std::optional<std::string> shortcut_error;
    bool main_window = true;
    // An empty value plays a clock that cannot give a time.
    std::optional<std::uint64_t> now = 1'000'000;
    std::function<void(const std::string&)> tray_handler;
    std::function<void()> tray_click;
    std::function<void()> shortcut_handler;

    // Threads run at once, so their bodies show up right after the thread in `calls`.
    void spawn_thread(std::function<void()> body) override {
        calls.push_back("thread");
        body();
    }
    util::Result<void, std::string> build_tray(const std::vector<setup::MenuItem>& items,
                                               std::function<void(const std::string&)> on_item,
                                               std::function<void()> on_click) override {
        std::string call = "tray";
        // Two items, show and quit, give "tray show=Show Orvane quit=Quit".
        for (const auto& item : items) call += " " + item.id + "=" + item.text;
        calls.push_back(call);
        // Both handlers are kept before the error is looked at, so they are set even when the tray
        // fails.
        tray_handler = std::move(on_item);
        tray_click = std::move(on_click);
        if (tray_error) return util::err(*tray_error);
        return {};
    }
    // Queries leave no entry in `calls`; only actions do.
    bool has_main_window() override { return main_window; }
    void set_main_title(const std::string& title) override { calls.push_back("title " + title); }
    void restore_main_position() override { calls.push_back("restore"); }
    void save_main_position() override { calls.push_back("save"); }
    void show_main() override { calls.push_back("show_main"); }
    void hide_window(const std::string& label) override { calls.push_back("hide " + label); }
    void start_test_hook() override { calls.push_back("test_hook"); }
    util::Result<void, std::string> register_shortcut(const std::string& accelerator,
                                                      std::function<void()> on_press) override {
        calls.push_back("shortcut " + accelerator);
        shortcut_handler = std::move(on_press);
        if (shortcut_error) return util::err(*shortcut_error);
        return {};
    }
    // Returns to the caller instead of ending the process, so the test can go on and check the
    // status.
    void exit(int status) override { calls.push_back("exit " + std::to_string(status)); }
    std::optional<std::uint64_t> now_seconds() override { return now; }
    void print_error(const std::string& line) override { calls.push_back("stderr " + line); }
};

}  // namespace setup_test
