#pragma once
// Window placement (winpos) on top of the shell's window and GDK's monitors and pointer.

#include <string>

#include "shell/app.hpp"
#include "winpos/winpos.hpp"

namespace shell {

class WinposWindow : public winpos::Window {
public:
    explicit WinposWindow(shell::Window& window) : window_(window) {}

    std::optional<winpos::Frame> frame() const override;
    bool visible() const override { return window_.visible(); }
    bool minimized() const override { return window_.minimized(); }
    bool focused() const override { return window_.focused(); }
    void set_size(double w, double h) override { window_.set_size(w, h); }
    void set_position(double x, double y) override { window_.set_position(x, y); }
    void show() override { window_.show(); }
    void unminimize() override { window_.unminimize(); }
    void focus() override { window_.focus(); }
    void hide() override { window_.hide(); }

private:
    shell::Window& window_;
};

// The application as winpos sees it; its "main" window is the one with `main_label`.
class WinposDesktop : public winpos::Desktop {
public:
    WinposDesktop(App& app, std::string main_label);

    winpos::Window* main_window() override;
    std::vector<winpos::Rect> monitors() const override;
    std::optional<winpos::Point> pointer() const override;
    void run_on_main(std::function<void()> task) override;

private:
    App& app_;
    std::string main_label_;
    WinposWindow main_;
};

}  // namespace shell
