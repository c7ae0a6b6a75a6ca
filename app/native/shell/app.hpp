#pragma once
// The desktop application: GTK's event loop, the main window and its page. Create it on the
// main thread; unless a method says otherwise, call it there.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/appearance.hpp"
#include "shell/page.hpp"
#include "shell/window.hpp"
#include "util/result.hpp"
#include "winpos/geometry.hpp"

namespace shell {

struct AppOptions {
    WindowOptions window;
    PageOptions page;
};

class App {
public:
    // Initialises GTK on the calling thread (which becomes the main thread) and builds the
    // window with its page, neither shown nor loaded yet. Fails without a usable display.
    static util::Result<std::unique_ptr<App>, std::string> create(AppOptions options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The one window (labelled as the options say).
    Window& main_window() { return *window_; }
    // The window with this label, or null.
    Window* window(std::string_view label);
    Page& page() { return *page_; }

    // Monitor areas in GDK's order; empty when there is no display.
    std::vector<winpos::Rect> monitors() const;
    // The mouse position; none when there is no pointer device.
    std::optional<winpos::Point> pointer() const;

    // Starts loading the page, then runs the event loop until quit(). Returns the exit status.
    int run();

    // Ends the application: the page is torn down first and the loop runs on for a second, so
    // that the page's local storage reaches the disk. Also on SIGTERM (status 0) and SIGINT
    // (status 130, as a shell reports an interrupted command).
    void quit(int status = 0);

    // Sends a named event to the page's listeners. Any thread.
    static void emit(const std::string& name, const nlohmann::json& payload);

private:
    App() = default;

    // Declared first, destroyed last: the window (which owns the view) goes before the page.
    std::unique_ptr<Page> page_;
    std::unique_ptr<Window> window_;
    // The desktop's light or dark style, followed for the page.
    std::unique_ptr<SystemAppearance> appearance_;
    int status_ = 0;
    bool quitting_ = false;
};

}  // namespace shell
