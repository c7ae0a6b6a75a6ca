#include "shell/winpos_glue.hpp"

#include "shell/main_thread.hpp"

namespace shell {

std::optional<winpos::Frame> WinposWindow::frame() const {
    auto rect = window_.frame();
    if (!rect) return std::nullopt;
    return winpos::Frame{rect->x, rect->y, rect->w, rect->h};
}

WinposDesktop::WinposDesktop(App& app, std::string main_label)
    : app_(app), main_label_(std::move(main_label)), main_(app.main_window()) {}

winpos::Window* WinposDesktop::main_window() {
    return app_.window(main_label_) != nullptr ? &main_ : nullptr;
}

std::vector<winpos::Rect> WinposDesktop::monitors() const {
    std::vector<winpos::Rect> out;
    for (const Rect& m : app_.monitors()) out.push_back(winpos::Rect{m.x, m.y, m.w, m.h});
    return out;
}

std::optional<winpos::Point> WinposDesktop::pointer() const {
    auto p = app_.pointer();
    if (!p) return std::nullopt;
    return winpos::Point{p->x, p->y};
}

void WinposDesktop::run_on_main(std::function<void()> task) {
    shell::run_on_main(std::move(task));
}

}  // namespace shell
