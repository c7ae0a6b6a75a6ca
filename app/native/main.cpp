// The application's entry: builds the context, opens the main window with the page where the
// user left it, and runs the event loop until the application quits.

#include <cstdio>
#include <string>

#include "commands/dispatcher.hpp"
#include "context/context.hpp"
#include "context/embedded_files.hpp"
#include "context/window_icon.hpp"
#include "shell/app.hpp"
#include "shell/page_test_hook.hpp"
#include "shell/winpos_glue.hpp"
#include "winpos/winpos.hpp"

namespace {

shell::AppOptions app_options(const context::Context& ctx) {
    shell::AppOptions options;
    options.window.label = std::string(ctx.window.label);
    options.window.title = std::string(ctx.window.title);
    options.window.width = ctx.window.width;
    options.window.height = ctx.window.height;
    options.window.resizable = ctx.window.resizable;
    options.window.icon_rgba = ctx.window_icon;
    options.window.icon_size = context::window_icon_size;
    options.page.identifier = std::string(ctx.identity.identifier);
    options.page.entry = std::string(ctx.window.entry);
    options.page.content_security_policy = std::string(ctx.content_security_policy);
    options.page.find_file = context::find_file;
    options.page.content_type = context::content_type;
    options.page.commands = commands::dispatch;
    return options;
}

}  // namespace

int main() {
    const context::Context& ctx = context::get();

    auto created = shell::App::create(app_options(ctx));
    if (!created) {
        std::fprintf(stderr, "orvane: running the application failed: %s\n", created.error().c_str());
        return 1;
    }
    shell::App& app = *created.value();

    // Lives as long as the process: the test hook's thread holds on to it.
    auto* desktop = new shell::WinposDesktop(app, std::string(ctx.window.label));

    app.main_window().on_configure([desktop] {
        if (winpos::Window* window = desktop->main_window()) winpos::save(*window);
    });
    if (winpos::Window* window = desktop->main_window()) winpos::restore(*window, *desktop);
    winpos::show_main(*desktop);
    winpos::test_hook(*desktop);
    shell::page_test_hook(app);

    return app.run();
}
