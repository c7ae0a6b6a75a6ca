#pragma once
// The selected-text hotkey's view of the desktop: the clipboard and the main window.

#include <chrono>

#include "hotkey/hotkey.hpp"
#include "shell/clipboard.hpp"
#include "shell/winpos_glue.hpp"

namespace shell {

class HotkeyDesktop : public hotkey::Desktop {
public:
    // A clipboard owner that has stalled must not hold a delivery for longer than this.
    static constexpr std::chrono::milliseconds kClipboardWait{2000};

    explicit HotkeyDesktop(WinposDesktop& desktop) : desktop_(desktop) {}

    std::string clipboard_text() override { return read_clipboard_text(kClipboardWait); }
    bool show_main() override { return winpos::show_main(desktop_) != nullptr; }

private:
    WinposDesktop& desktop_;
};

}  // namespace shell
