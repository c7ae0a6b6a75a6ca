/*
 * Passes winpos's questions and tasks on to the shell's application and window.
 */
#include "shell/winpos_glue.hpp"

#include "shell/main_thread.hpp"

namespace shell {

std::optional<winpos::Frame> WinposWindow::frame() const { return window_.frame(); }

WinposDesktop::WinposDesktop(App& app, std::string main_label)
    : app_(app), main_label_(std::move(main_label)), main_(app.main_window()) {}

winpos::Window* WinposDesktop::main_window() {
    // `main_` keeps a reference taken at construction, so the label is looked up at each call and
    // null is answered when the application has no such window.
    return app_.window(main_label_) != nullptr ? &main_ : nullptr;
}

std::vector<winpos::Rect> WinposDesktop::monitors() const { return app_.monitors(); }

std::optional<winpos::Point> WinposDesktop::pointer() const { return app_.pointer(); }

void WinposDesktop::run_on_main(std::function<void()> task) {
    shell::run_on_main(std::move(task));
}

}  // namespace shell
