#pragma once
// Whether another client holds the pointer of an X display: a selection tool grabs it while the
// user marks an area, and must let it go when it ends.

#include <chrono>
#include <string>
#include <thread>

#include <X11/Xlib.h>

namespace support {

// True while some other client has grabbed the pointer; false when it is free or the display
// cannot be opened. `display` empty: the one DISPLAY names.
inline bool pointer_held_elsewhere(const std::string& display = {}) {
    Display* connection = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (connection == nullptr) return false;
    int got = XGrabPointer(connection, DefaultRootWindow(connection), False, ButtonPressMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime);
    if (got == GrabSuccess) XUngrabPointer(connection, CurrentTime);
    XCloseDisplay(connection);
    return got == AlreadyGrabbed;
}

// Waits (at most `limit`) until the pointer is held elsewhere (`held`) or free; whether it came.
inline bool pointer_becomes(bool held, const std::string& display = {},
                            std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (pointer_held_elsewhere(display) != held) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace support
