#include "hotkey/tap_loop.hpp"

#include <thread>

#include "events.hpp"
#include "hotkey/press_detector.hpp"

namespace hotkey {

void tap_loop(platform::KeySource& source, const TapLoopOptions& options) {
    // Press times count from here, across every attempt.
    const auto base = std::chrono::steady_clock::now();

    bool told = false;
    while (!source.open()) {
        if (!told) {
            // Nothing stands in for the system's access request here: there is no one to ask.
            if (options.print_line) options.print_line(kNoAccessLine);
            told = true;
        }
        events::emit("hotkey-permission", nullptr);
        std::this_thread::sleep_for(options.retry_pause);
    }
    events::emit("hotkey-ready", nullptr);

    if (!source.subscribe()) {
        if (options.print_line) options.print_line(kSubscribeFailedLine);
        return;
    }
    PressDetector detector(options.window_ms);
    source.listen([&](bool chord) {
        if (!chord) return;
        auto elapsed = std::chrono::steady_clock::now() - base;
        auto now_ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
        if (detector.press(now_ms) && options.start_delivery) options.start_delivery();
    });
}

}  // namespace hotkey
