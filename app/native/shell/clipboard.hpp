#pragma once
// The desktop clipboard. Main thread only.

#include <string>

namespace shell {

// Puts UTF-8 text on the clipboard (invalid bytes become U+FFFD).
void write_clipboard_text(const std::string& text);

}  // namespace shell
