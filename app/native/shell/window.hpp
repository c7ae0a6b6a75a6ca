#pragma once
// A top-level window. Everything here is called on the main thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "winpos/geometry.hpp"

typedef struct _GtkWidget GtkWidget;

namespace shell {

struct WindowOptions {
    std::string label;
    std::string title;
    double width = 0;   // logical pixels
    double height = 0;  // logical pixels
    bool resizable = true;
    // Square RGBA picture; empty for none.
    std::span<const std::uint8_t> icon_rgba;
    int icon_size = 0;
    // Smallest size; 0 for none.
    double min_width = 0;   // logical pixels
    double min_height = 0;  // logical pixels
};

class Window {
public:
    explicit Window(const WindowOptions& options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& label() const { return label_; }

    void show();
    void hide();
    void unminimize();
    // Raises the window and gives it the keyboard focus (the window manager may decline).
    void focus();
    void set_title(const std::string& title);

    bool visible() const;
    bool minimized() const;
    bool focused() const;

    // Position of the outer top-left corner (window manager frame included) and the window's
    // own size (without that frame): what set_position and set_size take, so that a frame
    // read and set again leaves the window where it was. A hidden window answers the position it
    // will show at. None before the window is realised.
    std::optional<winpos::Frame> frame() const;
    void set_position(double x, double y);
    void set_size(double w, double h);

    // Event hooks; each replaces the previous one.
    // Moved or resized.
    void on_configure(std::function<void()> hook);
    // Close requested: return true to keep the window (the hook hides it or does nothing),
    // false to let it close. Without a hook it closes.
    void on_close_requested(std::function<bool()> hook);
    void on_focus_in(std::function<void()> hook);
    // The window was destroyed (closed or torn down).
    void on_destroyed(std::function<void()> hook);

    // The window's child (the page's view); the window shows it.
    void set_content(GtkWidget* child);
    GtkWidget* widget() const { return window_; }

private:
    std::string label_;
    GtkWidget* window_ = nullptr;
    std::function<void()> configure_hook_;
    std::function<bool()> close_hook_;
    std::function<void()> focus_hook_;
    std::function<void()> destroyed_hook_;
    // The last position asked of set_position, and whether the window manager has yet to
    // answer it with a configure event.
    std::optional<std::pair<int, int>> requested_;
    bool move_pending_ = false;
    // Where a hidden window stands and will show again.
    std::optional<std::pair<int, int>> hidden_at_;

    friend struct WindowSignals;
};

}  // namespace shell
