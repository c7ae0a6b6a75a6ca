#pragma once
// The selected-text hotkey: a double press of Ctrl+C (or Super+C) in any application brings the
// copied text into the main window for translation.

#include <cstdint>
#include <string>

namespace hotkey {

// What a delivery needs of the desktop; the shell implements it, tests fake it.
class Desktop {
public:
    virtual ~Desktop() = default;
    // The clipboard's plain text as UTF-8; empty when it holds no text, cannot be read, or its
    // owner does not answer in time. Any thread but the main thread.
    virtual std::string clipboard_text() = 0;
    // Shows, unminimises and focuses the main window; false when there is none. Any thread.
    virtual bool show_main() = 0;
};

// One delivery: waits 120 ms (so the copy that triggered it has reached the clipboard), reads the
// clipboard, and unless the text is blank shows the main window and emits "hotkey-text" with the
// text exactly as read. Nothing is reported; blank text or no main window end it quietly. Runs on
// a thread of its own; deliveries share nothing, so several may overlap.
void deliver(Desktop& desktop);

// Starts the listener thread on $DISPLAY, once per process: later calls do nothing. `desktop`
// must live as long as the process. A thread that cannot be started ends the process.
void spawn(Desktop& desktop, std::uint64_t window_ms);

}  // namespace hotkey
