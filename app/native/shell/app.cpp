#include "shell/app.hpp"

#include <csignal>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "events.hpp"
#include "shell/main_thread.hpp"

namespace shell {

namespace {

// The running application, for events posted from other threads. Main thread only.
App* g_app = nullptr;

gboolean quit_on_signal(gpointer data) {
    static_cast<App*>(data)->quit(0);
    return G_SOURCE_CONTINUE;
}

// Ctrl+C ends the application with the status a shell gives a command it interrupted (128 + 2),
// so that a script running it (run.sh) sees the interruption rather than a normal end.
gboolean quit_on_interrupt(gpointer data) {
    static_cast<App*>(data)->quit(128 + SIGINT);
    return G_SOURCE_CONTINUE;
}

gboolean end_loop(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

util::Result<std::unique_ptr<App>, std::string> App::create(AppOptions options) {
    // The window's class, whatever name the executable was started under: the launcher entry's
    // StartupWMClass names it, so the desktop matches the window to its launcher.
    g_set_prgname("orvane");
    gdk_set_program_class("Orvane");
    if (!gtk_init_check(nullptr, nullptr)) return util::err(std::string("cannot open the display"));
    set_main_thread();

    std::unique_ptr<App> app(new App());
    app->appearance_ = SystemAppearance::follow();
    app->page_ = std::make_unique<Page>(std::move(options.page));
    app->window_ = std::make_unique<Window>(options.window);
    app->window_->set_content(app->page_->widget());
    app->window_->on_destroyed([raw = app.get()] { raw->quit(raw->status_); });

    g_app = app.get();
    events::set_sink([](const std::string& name, const nlohmann::json& payload) { App::emit(name, payload); });
    g_unix_signal_add(SIGTERM, quit_on_signal, app.get());
    g_unix_signal_add(SIGINT, quit_on_interrupt, app.get());
    return app;
}

App::~App() {
    events::set_sink(nullptr);
    g_app = nullptr;
}

Window* App::window(std::string_view label) {
    return window_ && window_->label() == label && window_->widget() != nullptr ? window_.get() : nullptr;
}

std::vector<winpos::Rect> App::monitors() const {
    std::vector<winpos::Rect> out;
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return out;
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor == nullptr) continue;
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        out.push_back(winpos::Rect{static_cast<double>(area.x), static_cast<double>(area.y),
                                   static_cast<double>(area.width), static_cast<double>(area.height)});
    }
    return out;
}

std::optional<winpos::Point> App::pointer() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (device == nullptr) return std::nullopt;
    double x = 0, y = 0;
    gdk_device_get_position_double(device, nullptr, &x, &y);
    return winpos::Point{x, y};
}

int App::run() {
    page_->load();
    gtk_main();
    return status_;
}

void App::quit(int status) {
    if (quitting_) return;
    quitting_ = true;
    status_ = status;
    // Local storage is written about half a second after a change; tearing the view down
    // and waiting a second lets that write land before the process ends.
    if (window_) window_->hide();
    page_->detach();
    g_timeout_add(1000, end_loop, nullptr);
}

void App::emit(const std::string& name, const nlohmann::json& payload) {
    post_to_main([name, payload] {
        if (g_app != nullptr) g_app->page().emit(name, payload);
    });
}

}  // namespace shell
