/*
 * Runs the hotkey's listener on one detached thread and starts another for each double press, so
 * that the pause and the clipboard read don't hold up listening.
 */
#include "hotkey/hotkey.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "events.hpp"
#include "hotkey/tap_loop.hpp"
#include "platform/x_key_source.hpp"
#include "runtime/detached_thread.hpp"
#include "util/text.hpp"

namespace hotkey {

namespace {

constexpr auto kDeliveryPause = std::chrono::milliseconds(120);
constexpr auto kRetryPause = std::chrono::seconds(3);

std::once_flag START;

}  // namespace

void deliver(Desktop& desktop) {
    std::this_thread::sleep_for(kDeliveryPause);
    std::string text = desktop.clipboard_text();
    // Trimming only decides whether the text is blank; the untrimmed text is emitted.
    if (util::trim(text).empty()) return;
    if (!desktop.show_main()) return;
    events::emit("hotkey-text", text);
}

void spawn(Desktop& desktop, std::uint64_t window_ms) {
    std::call_once(START, [&desktop, window_ms] {
        // `window_ms` is copied because the thread outlives this call; `source` and `options` live
        // on the thread's own stack for as long as tap_loop runs.
        runtime::spawn_detached([&desktop, window_ms] {
            platform::XKeySource source;
            TapLoopOptions options;
            options.window_ms = window_ms;
            options.retry_pause = kRetryPause;
            options.print_line = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
            options.start_delivery = [&desktop] { runtime::spawn_detached([&desktop] { deliver(desktop); }); };
            tap_loop(source, options);
        });
    });
}

}  // namespace hotkey
