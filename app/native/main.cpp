// The application's entry: keeps the bundle's versioned name (and relaunches after a rename),
// hands over to a running instance, builds the context, sets the application up and runs the
// event loop until it quits.

#include <malloc.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "commands/dispatcher.hpp"
#include "context/context.hpp"
#include "context/embedded_files.hpp"
#include "context/window_icon.hpp"
#include "platform/secret_service_store.hpp"
#include "screen/worker.hpp"
#include "platform/preferred_languages.hpp"
#include "runtime/service_threads.hpp"
#include "setup/setup.hpp"
#include "setup/wiring.hpp"
#include "hotkey/hotkey.hpp"
#include "shell/app.hpp"
#include "shell/hotkey_glue.hpp"
#include "shell/dialogs.hpp"
#include "shell/page_test_hook.hpp"
#include "shell/setup_host.hpp"
#include "shell/single_instance.hpp"
#include "shell/winpos_glue.hpp"
#include "startup/bundle_versioning.hpp"
#include "startup/relaunch.hpp"
#include "startup/sized_thread.hpp"
#include "update/feed_updater.hpp"
#include "update/self_update.hpp"
#include "update/updater_log.hpp"

namespace {

constexpr std::size_t kContextStack = 8u << 20;

shell::AppOptions app_options(const context::Context& ctx) {
    shell::AppOptions options;
    options.window.label = std::string(ctx.window.label);
    options.window.title = std::string(ctx.window.title);
    options.window.width = ctx.window.width;
    options.window.height = ctx.window.height;
    options.window.resizable = ctx.window.resizable;
    options.window.min_width = ctx.window.min_width;
    options.window.min_height = ctx.window.min_height;
    options.window.icon_rgba = ctx.window_icon;
    options.window.icon_size = context::window_icon_size;
    options.page.identifier = std::string(ctx.identity.identifier);
    options.page.entry = std::string(ctx.window.entry);
    options.page.content_security_policy = std::string(ctx.content_security_policy);
    options.page.find_file = context::find_file;
    options.page.content_type = context::content_type;
    options.page.commands = commands::dispatch;
    options.page.preferred_languages = platform::preferred_language_tags();
    return options;
}

// Answers `status` for main to return, unless a service thread outlasted the exit steps' wait:
// then the process ends here, since the exit handlers that run after main would tear down the
// libraries (curl, OpenSSL) that thread may still be in.
int leave(int status) {
    if (!runtime::services().all_ended()) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace

int main() {
    // A write to a helper that has gone (a dead spare overlay) must come back as an error rather
    // than end the application; children get the default back when they start.
    ::signal(SIGPIPE, SIG_IGN);
    // The C library gives each thread that allocates a heap of its own, up to eight per core;
    // most of ours wait on a helper or a socket, and each such heap kept idle memory (a megabyte
    // in all at start-up). Two are enough for how little they allocate at once.
    mallopt(M_ARENA_MAX, 2);

    auto versioning = startup::keep_versioned_name(startup::versioning_input_from_process(ORVANE_VERSION),
                                                   update::upd_log);
    if (versioning.renamed) {
        // The new process starts a second after this one has returned; nothing waits for it.
        (void)startup::relaunch(versioning.relaunch_executable);
        return 0;
    }

    ::setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    platform::install_secret_service_store();

    const context::Context* ctx = nullptr;
    if (!startup::run_on_sized_thread("generate_context", kContextStack, [&ctx] { ctx = &context::get(); })) {
        std::fputs("unable to create thread with 8MiB stack\n", stderr);
        return 101;
    }

    update::configure(update::settings_for_this_process(std::string(ctx->updater.endpoints[0]),
                                                        std::string(ctx->updater.pubkey),
                                                        std::string(ctx->identity.version_text)),
                      update::build_feed_updater);

    std::string instance_error;
    auto instance = shell::SingleInstance::claim(std::string(ctx->identity.identifier), instance_error);
    if (instance->role() == shell::SingleInstance::Role::Secondary) return 0;
    if (instance->role() == shell::SingleInstance::Role::Alone) {
        std::fprintf(stderr, "orvane: a second launch cannot reach this instance: %s\n", instance_error.c_str());
    }

    auto created = shell::App::create(app_options(*ctx));
    if (!created) {
        std::fprintf(stderr, "orvane: running the application failed: %s\n", created.error().c_str());
        return 1;
    }
    shell::App& app = *created.value();
    static shell::GtkFileDialogs file_dialogs(app.main_window());
    dialogs::set_file_dialogs(&file_dialogs);
    const std::string label(ctx->window.label);

    // These live as long as the process: the test hook's thread, the hotkey's threads and the
    // tray hold on to them.
    auto* desktop = new shell::WinposDesktop(app, label);
    auto* hotkey_desktop = new shell::HotkeyDesktop(*desktop);
    winpos::TestHookActions test_actions;
    test_actions.copy = [hotkey_desktop] { hotkey::deliver(*hotkey_desktop); };
    test_actions.screen_shortcut = [](const std::string& text) { screen::toggle("test shortcut", text); };
    auto* host = new shell::SetupHost(app, *desktop, label, std::move(test_actions));
    setup::ShellServices services;
    services.hotkey_desktop = hotkey_desktop;
    static const setup::Features features = setup::wired_features(services);
    // Restart ends the application as the tray's "Quit" does.
    update::set_quit([host] { host->exit(0); });

    shell::Window& window = app.main_window();
    window.on_configure([host, label] {
        setup::on_window_event(*host, features, {label, setup::WindowEventKind::Moved});
    });
    window.on_close_requested([host, label] {
        return setup::on_window_event(*host, features, {label, setup::WindowEventKind::CloseRequested});
    });
    window.on_focus_in([host, label] {
        setup::on_window_event(*host, features, {label, setup::WindowEventKind::Focused, true});
    });
    instance->on_reopen([host] {
        setup::on_run_event(*host, features, {setup::RunEventKind::Reopen, host->main_visible()});
    });

    auto set_up = setup::run(*host, features);
    if (!set_up) {
        std::fprintf(stderr, "orvane: running the application failed: %s\n", set_up.error().c_str());
        return leave(1);
    }
    shell::page_test_hook(app);

    int status = app.run();
    setup::on_run_event(*host, features, {setup::RunEventKind::Exit});
    // Last of all, so that the new process finds the single-instance name free.
    if (auto target = update::restart_target()) {
        auto relaunched = startup::relaunch(*target);
        if (!relaunched) {
            std::fprintf(stderr, "orvane: could not restart: %s\n", relaunched.error().c_str());
            return leave(1);
        }
    }
    return leave(status);
}
