#pragma once
// Setup and the event handlers (setup::) on top of the running application: its window, the
// window placement, the tray and the X11 key grab. Main thread only.

#include <memory>
#include <string>

#include "setup/host.hpp"
#include "shell/app.hpp"
#include "shell/tray.hpp"
#include "shell/winpos_glue.hpp"

namespace shell {

class SetupHost : public setup::Host {
public:
    // `desktop` must live as long as the process (the test hook's thread holds on to it);
    // `test_actions` are what the test hook's lines reach beyond the window.
    SetupHost(App& app, WinposDesktop& desktop, std::string main_label, winpos::TestHookActions test_actions = {});

    void spawn_thread(std::function<void()> body) override;
    util::Result<void, std::string> build_tray(const std::vector<setup::MenuItem>& items,
                                               std::function<void(const std::string&)> on_item,
                                               std::function<void()> on_click) override;
    bool has_main_window() override;
    void set_main_title(const std::string& title) override;
    void restore_main_position() override;
    void save_main_position() override;
    void show_main() override;
    void hide_window(const std::string& label) override;
    void start_test_hook() override;
    util::Result<void, std::string> register_shortcut(const std::string& accelerator,
                                                      std::function<void()> on_press) override;
    void exit(int status) override;
    std::optional<std::uint64_t> now_seconds() override;
    void print_error(const std::string& line) override;

    // Whether the main window is on screen (for a reopen).
    bool main_visible();

private:
    App& app_;
    WinposDesktop& desktop_;
    std::string main_label_;
    winpos::TestHookActions test_actions_;
    std::unique_ptr<Tray> tray_;
};

}  // namespace shell
