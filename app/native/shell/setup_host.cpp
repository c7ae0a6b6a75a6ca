/*
 * Carries out the setup code's requests through the application, the window placement, the tray
 * and the key grab. Window pointers are looked up when needed and not kept, so titling, hiding or
 * placing a window that doesn't exist does nothing. Only the tray is owned here, and it lives
 * until it is replaced or this object goes.
 */
#include "shell/setup_host.hpp"

#include <chrono>
#include <cstdio>

#include "runtime/service_threads.hpp"
#include "shell/global_shortcut.hpp"
#include "shortcut/accelerator.hpp"
#include "winpos/winpos.hpp"

namespace shell {

SetupHost::SetupHost(App& app, WinposDesktop& desktop, std::string main_label, winpos::TestHookActions test_actions)
    : app_(app), desktop_(desktop), main_label_(std::move(main_label)), test_actions_(std::move(test_actions)) {}

void SetupHost::spawn_thread(std::function<void()> body) { runtime::services().spawn(std::move(body)); }

util::Result<void, std::string> SetupHost::build_tray(const std::vector<setup::MenuItem>& items,
                                                      std::function<void(const std::string&)> on_item,
                                                      std::function<void()> on_click) {
    std::vector<TrayItem> tray_items;
    for (const auto& item : items) tray_items.push_back({item.id, item.text});
    auto tray = Tray::create("orvane", tray_items, std::move(on_item), std::move(on_click));
    // On failure `tray_` is untouched, so a tray built earlier stays. On success the new one
    // already exists when the assignment below destroys the old.
    if (!tray) return util::err(tray.error());
    tray_ = std::move(tray).value();
    return {};
}

bool SetupHost::has_main_window() { return app_.window(main_label_) != nullptr; }

void SetupHost::set_main_title(const std::string& title) {
    if (Window* window = app_.window(main_label_)) window->set_title(title);
}

void SetupHost::restore_main_position() {
    if (winpos::Window* window = desktop_.main_window()) winpos::restore(*window, desktop_);
}

void SetupHost::save_main_position() {
    if (winpos::Window* window = desktop_.main_window()) winpos::save(*window);
}

void SetupHost::show_main() { winpos::show_main(desktop_); }

void SetupHost::hide_window(const std::string& label) {
    if (Window* window = app_.window(label)) window->hide();
}

void SetupHost::start_test_hook() { winpos::test_hook(desktop_, test_actions_); }

util::Result<void, std::string> SetupHost::register_shortcut(const std::string& accelerator,
                                                             std::function<void()> on_press) {
    auto parsed = shortcut::parse_accelerator(accelerator);
    // Text that doesn't parse ends here with the parser's error, before any key is grabbed.
    if (!parsed) return util::err(parsed.error());
    return grab_global_shortcut(*parsed, std::move(on_press));
}

void SetupHost::exit(int status) { app_.quit(status); }

std::optional<std::uint64_t> SetupHost::now_seconds() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 counts negative, and the unsigned cast below would turn -5 seconds
    // into a huge number. Later times lose their fraction: 12.9 s gives 12.
    if (since.count() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Passing the line through `%s` keeps a percent sign in it from being read as a format.
void SetupHost::print_error(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

bool SetupHost::main_visible() {
    Window* window = app_.window(main_label_);
    return window != nullptr && window->visible();
}

}  // namespace shell
