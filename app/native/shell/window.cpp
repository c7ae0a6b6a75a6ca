/*
 * Wraps one GTK top-level window and keeps its position answerable while it is hidden. GTK's
 * signals arrive at the static handlers below, which receive the Window as user data, update its
 * state and call the hook set for that event. Once the widget is destroyed `window_` is null, and
 * the methods then do nothing or answer false or none. For positions, set_position records what
 * was asked, a configure event settles it, hide() freezes the place, frame() reads it and show()
 * forgets it.
 */
#include "shell/window.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include <gtk/gtk.h>

namespace shell {

namespace {

// GTK takes whole pixels; a value outside the int range (or not a number) is not a position.
std::optional<int> to_pixels(double value) {
    // The checks come before the cast because converting NaN or an out-of-range double to int is
    // undefined behaviour.
    if (!std::isfinite(value)) return std::nullopt;
    double rounded = std::round(value);
    // The range is tested after rounding: 2147483647.4 rounds to the largest int and passes, while
    // 2147483647.5 rounds one past it and is refused.
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

}  // namespace

// A friend of Window, so that plain C callbacks can reach its private fields. The handlers hold
// the object's address, which stays valid because a Window can be neither copied nor moved.
struct WindowSignals {
    static gboolean configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
        auto* self = static_cast<Window*>(data);
        // Any configure event settles a pending move, even one caused by a resize. From here on
        // hide() asks GTK for the position again.
        self->move_pending_ = false;
        if (self->configure_hook_) self->configure_hook_();
        // FALSE lets GTK's own handling of the event go on.
        return FALSE;
    }

    static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
        auto* self = static_cast<Window*>(data);
        // TRUE stops GTK here and keeps the window. FALSE, also the answer when no hook is set,
        // lets GTK go on and destroy it.
        return self->close_hook_ && self->close_hook_() ? TRUE : FALSE;
    }

    static gboolean focus_in(GtkWidget*, GdkEventFocus*, gpointer data) {
        auto* self = static_cast<Window*>(data);
        if (self->focus_hook_) self->focus_hook_();
        return FALSE;
    }

    static void destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<Window*>(data);
        // Cleared before the hook runs, so that a hook calling back into this Window finds no
        // widget, and the destructor does not destroy it a second time.
        self->window_ = nullptr;
        if (self->destroyed_hook_) self->destroyed_hook_();
    }
};

Window::Window(const WindowOptions& options) : label_(options.label) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, options.title.c_str());
    gtk_window_set_role(window, options.label.c_str());
    gtk_window_set_resizable(window, options.resizable);
    auto w = to_pixels(options.width);
    auto h = to_pixels(options.height);
    // Both sides must be usable, or GTK's own default size stays. A width of 0.4 rounds to 0 and
    // is raised to 1.
    if (w && h) gtk_window_set_default_size(window, std::max(*w, 1), std::max(*h, 1));
    auto min_w = to_pixels(options.min_width);
    auto min_h = to_pixels(options.min_height);
    // A minimum needs both sides above zero; with only one of them given, no hint is set.
    if (min_w && min_h && *min_w > 0 && *min_h > 0) {
        GdkGeometry hints{};
        hints.min_width = *min_w;
        hints.min_height = *min_h;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }

    // Four bytes a pixel: a picture of size 32 must hold 4096 bytes. The pixbuf reads by these
    // dimensions, so data of another length is not used and the window gets no icon here.
    if (options.icon_size > 0 &&
        options.icon_rgba.size() == static_cast<std::size_t>(options.icon_size * options.icon_size * 4)) {
        // g_bytes_new copies the pixels, so the caller's span may end after the constructor. The
        // window takes its own reference to the icon, and both local ones are dropped below.
        GBytes* bytes = g_bytes_new(options.icon_rgba.data(), options.icon_rgba.size());
        GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, options.icon_size,
                                                    options.icon_size, options.icon_size * 4);
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
        g_bytes_unref(bytes);
    }

    g_signal_connect(window_, "configure-event", G_CALLBACK(WindowSignals::configure), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(WindowSignals::delete_event), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(WindowSignals::focus_in), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(WindowSignals::destroy), this);
}

Window::~Window() {
    // Null when the window was already closed, as the destroy handler has then run.
    if (window_ != nullptr) {
        // Our hooks must not run for a Window that is going away.
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
}

void Window::show() {
    if (window_) gtk_widget_show(window_);
    // Once shown, GTK's own position counts again.
    hidden_at_.reset();
}

void Window::hide() {
    if (window_ == nullptr) return;
    // Once unmapped, GTK answers the position it would choose for a new window, and a move it
    // has asked of the window manager but not yet seen done is forgotten there too; the window
    // still shows again where it was, or where that move puts it.
    if (gtk_widget_get_mapped(window_) && !hidden_at_) {
        // A move not yet answered wins over what GTK reports: set_position(100, 50) followed at
        // once by hide() keeps (100, 50). A second hide() does not get here, so the first
        // remembered place stays.
        if (move_pending_ && requested_) {
            hidden_at_ = requested_;
        } else {
            int x = 0, y = 0;
            gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
            hidden_at_ = std::make_pair(x, y);
        }
    }
    gtk_widget_hide(window_);
}

void Window::unminimize() {
    if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
}

void Window::focus() {
    if (window_) gtk_window_present(GTK_WINDOW(window_));
}

void Window::set_title(const std::string& title) {
    if (window_) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

bool Window::visible() const {
    // This is GTK's shown flag, so a minimized window still counts as visible.
    return window_ != nullptr && gtk_widget_get_visible(window_);
}

bool Window::minimized() const {
    if (window_ == nullptr) return false;
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // Before the widget is realised there is no GDK window to ask, and the answer is false.
    return gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool Window::focused() const {
    return window_ != nullptr && gtk_window_is_active(GTK_WINDOW(window_));
}

std::optional<winpos::Frame> Window::frame() const {
    if (window_ == nullptr || !gtk_widget_get_realized(window_)) return std::nullopt;
    int x = 0, y = 0, w = 0, h = 0;
    // The remembered place counts only while the window is unmapped; the size comes from GTK in
    // both cases.
    if (hidden_at_ && !gtk_widget_get_mapped(window_)) {
        std::tie(x, y) = *hidden_at_;
    } else {
        gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    }
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    return winpos::Frame{static_cast<double>(x), static_cast<double>(y), static_cast<double>(w),
                         static_cast<double>(h)};
}

void Window::set_position(double x, double y) {
    auto px = to_pixels(x);
    auto py = to_pixels(y);
    // Both coordinates must convert, or nothing moves and the last request stays as it was.
    if (!window_ || !px || !py) return;
    gtk_window_move(GTK_WINDOW(window_), *px, *py);
    requested_ = std::make_pair(*px, *py);
    // A mapped window waits for its configure event. A hidden one gets none to wait for, so its
    // remembered place is replaced at once and frame() answers the new one. A window not yet shown
    // has no remembered place to replace.
    if (gtk_widget_get_mapped(window_)) {
        move_pending_ = true;
    } else if (hidden_at_) {
        hidden_at_ = requested_;
    }
}

void Window::set_size(double w, double h) {
    auto pw = to_pixels(w);
    auto ph = to_pixels(h);
    // GTK refuses sizes below one pixel.
    if (window_ && pw && ph) gtk_window_resize(GTK_WINDOW(window_), std::max(*pw, 1), std::max(*ph, 1));
}

void Window::on_configure(std::function<void()> hook) {
    configure_hook_ = std::move(hook);
}

void Window::on_close_requested(std::function<bool()> hook) {
    close_hook_ = std::move(hook);
}

void Window::on_focus_in(std::function<void()> hook) {
    focus_hook_ = std::move(hook);
}

void Window::on_destroyed(std::function<void()> hook) {
    destroyed_hook_ = std::move(hook);
}

void Window::set_content(GtkWidget* child) {
    if (window_ == nullptr) return;
    // A GtkWindow holds a single child, so a second call would be refused by GTK.
    gtk_container_add(GTK_CONTAINER(window_), child);
    gtk_widget_show(child);
}

}  // namespace shell
