#pragma once
// Another client owning the CLIPBOARD selection: xclip, started with the data on its standard
// input and stopped by its pid.

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <sys/types.h>
#include <unistd.h>

#include "process/spawn.hpp"
#include "support/stopped_process.hpp"

namespace support {

// Whether any client owns CLIPBOARD on $DISPLAY.
inline bool clipboard_owned() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    bool owned = XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) != None;
    XCloseDisplay(display);
    return owned;
}

// Waits (bounded, so a broken setup cannot hang a suite) until CLIPBOARD is owned or not.
inline bool wait_clipboard_owned(bool owned) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (clipboard_owned() != owned) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ClipboardOwner {
public:
    // Offers `data` as `target` (xclip's default is UTF8_STRING text). Check owns() afterwards.
    explicit ClipboardOwner(const std::string& data, const std::string& target = {}) {
        process::SpawnOptions options;
        options.program = "xclip";
        options.argv = {"xclip", "-quiet", "-selection", "clipboard"};
        if (!target.empty()) {
            options.argv.push_back("-t");
            options.argv.push_back(target);
        }
        options.in = process::Stdio::pipe;
        options.out = process::Stdio::null;
        options.err = process::Stdio::null;
        auto child = process::spawn(options);
        if (!child) return;
        pid_ = child.value().pid;
        (void)::write(child.value().in.get(), data.data(), data.size());
        child.value().in.close();
        owns_ = wait_clipboard_owned(true);
    }
    ~ClipboardOwner() { stop(); }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool owns() const { return owns_; }
    bool pause() { return support::stop_process(pid_); }
    void resume() { ::kill(pid_, SIGCONT); }

    // Ends xclip; the selection then has no owner.
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        (void)process::wait_status(pid_);
        pid_ = -1;
        owns_ = false;
    }

private:
    pid_t pid_ = -1;
    bool owns_ = false;
};

}  // namespace support
