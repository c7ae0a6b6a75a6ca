#pragma once
// The background services that plug into setup and exit. Each feature fills its own members
// when it is wired into the application; setup and the handlers skip the empty ones.

#include <cstdint>
#include <functional>

namespace setup {

struct Features {
    // Setup steps, in the order setup takes them. "thread": the body of a thread that setup
    // starts and the exit steps wait for (join_threads); "main": called on the main thread.
    std::function<void()> update_timer;              // thread
    std::function<void()> start_screen_worker;       // main
    std::function<void()> spawn_hotkey;              // main
    std::function<void()> speech_prefetch;           // thread
    std::function<bool()> compat_api_enabled;        // main, asked only when spawn_compat is set
    std::function<void()> spawn_compat;              // main (its wait runs on a thread of setup's)
    std::function<void()> restart_voxen;             // thread
    std::function<void()> refresh_account;           // thread
    std::function<void()> restart_translate_server;  // thread

    // Run when the global shortcut is pressed.
    std::function<void()> screen_shortcut;

    // The focus-triggered update check. `claim_update_check(now, interval)` answers whether a
    // check may start, `interval` seconds (or more) after the last one began, and if so records
    // `now` as the start of the next one in the same step.
    std::function<bool(std::uint64_t now, std::uint64_t interval)> claim_update_check;
    std::function<void()> start_focus_update_check;

    // Exit steps, run in this order, at the end of the event loop and after a failed setup.
    std::function<void()> stop_compat;
    std::function<void()> stop_voxen;
    std::function<void()> stop_keep_awake;
    // Every document, picture, model or transcription job still running, with all it started.
    std::function<void()> stop_jobs;
    std::function<void()> stop_screen_worker;
    // The page-translation server this process started, then every helper still running.
    std::function<void()> stop_translate_server;
    // Tells setup's threads to stop and waits a little for them; the stops before it end their
    // long waits, and a helper one of them started meanwhile is stopped after it.
    std::function<void()> join_threads;
    std::function<void()> stop_helpers;
    // Waits for an update being swapped in and removes the version it replaced.
    std::function<void()> finish_updates;
};

}  // namespace setup
