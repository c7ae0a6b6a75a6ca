/*
 * Runs the application's start, its reactions to window and run events, and its shutdown, through
 * the optional callbacks in Features and the desktop operations of Host. run() comes first, and
 * the callbacks it hands to the tray and the shortcut bring later input back. The exit steps have
 * two ways in, a failed tray build and the Exit run event. No state is kept between calls here.
 */
#include "setup/setup.hpp"

namespace setup {

namespace {

constexpr std::uint64_t kFocusCheckInterval = 600;

// An empty step is skipped before a thread is made; calling an empty std::function would throw
// std::bad_function_call on that thread.
void start_thread(Host& host, const std::function<void()>& body) {
    if (body) host.spawn_thread(body);
}

void call(const std::function<void()>& step) {
    if (step) step();
}

// A stop step runs even if its service was never started, as when compat_api_enabled answered
// false, so each one must cope with that.
void run_exit_steps(const Features& features) {
    call(features.stop_compat);
    call(features.stop_voxen);
    call(features.stop_keep_awake);
    call(features.stop_jobs);
    call(features.stop_screen_worker);
    call(features.stop_translate_server);
    call(features.join_threads);
    call(features.stop_helpers);
    call(features.finish_updates);
}

}  // namespace

std::string window_title() { return std::string("Orvane v") + ORVANE_VERSION; }

util::Result<void, std::string> run(Host& host, const Features& features) {
    start_thread(host, features.update_timer);
    call(features.start_screen_worker);
    call(features.spawn_hotkey);
    start_thread(host, features.speech_prefetch);
    // The order of the tests matters: the setting is asked only when there is something to start,
    // and a missing compat_api_enabled counts as no.
    if (features.spawn_compat && features.compat_api_enabled && features.compat_api_enabled()) {
        features.spawn_compat();
    }
    start_thread(host, features.restart_voxen);
    start_thread(host, features.refresh_account);
    start_thread(host, features.restart_translate_server);

    // The callbacks hold a reference to host, so it must outlive the tray. The ids must match
    // those on_tray_item compares.
    auto tray = host.build_tray({{"show", "Show Orvane"}, {"quit", "Quit"}},
                                [&host](const std::string& id) { on_tray_item(host, id); },
                                [&host] { host.show_main(); });
    if (!tray) {
        // The process ends after this: nothing setup started may outlive it.
        run_exit_steps(features);
        return util::err("tray icon error: " + tray.error());
    }

    if (host.has_main_window()) {
        host.set_main_title(window_title());
        host.restore_main_position();
        host.show_main();
    }
    host.start_test_hook();

    // Copied so that the callback, which runs after run() has returned, does not depend on the
    // caller's features.
    auto shortcut_action = features.screen_shortcut;
    auto grabbed = host.register_shortcut(kShortcut, [shortcut_action] {
        if (shortcut_action) shortcut_action();
    });
    if (!grabbed) host.print_error("orvane: failed to register Super+Shift+6 shortcut: " + grabbed.error());
    return {};
}

void on_tray_item(Host& host, const std::string& id) {
    if (id == "show") {
        host.show_main();
    } else if (id == "quit") {
        // The exit steps are not run here; they follow when on_run_event receives Exit.
        host.exit(0);
    }
}

bool on_window_event(Host& host, const Features& features, const WindowEvent& event) {
    switch (event.kind) {
        case WindowEventKind::Moved:
        case WindowEventKind::Resized:
            if (event.label == "main") host.save_main_position();
            return false;
        case WindowEventKind::CloseRequested:
            host.hide_window(event.label);
            return true;
        case WindowEventKind::Focused: {
            if (!event.focused || !features.start_focus_update_check || !features.claim_update_check) return false;
            auto now = host.now_seconds();
            if (!now) return false;
            // The check's time is taken before it starts: the window often reports focus twice
            // in a row, and the second report must find the first check already recorded.
            if (features.claim_update_check(*now, kFocusCheckInterval)) features.start_focus_update_check();
            return false;
        }
        case WindowEventKind::Other:
            return false;
    }
    // Every case above returns, so this is reached only by a kind outside the enumerators.
    return false;
}

void on_run_event(Host& host, const Features& features, const RunEvent& event) {
    switch (event.kind) {
        case RunEventKind::Exit:
            run_exit_steps(features);
            return;
        case RunEventKind::Reopen:
            if (!event.has_visible_windows) host.show_main();
            return;
        case RunEventKind::Other:
            return;
    }
}

}  // namespace setup
