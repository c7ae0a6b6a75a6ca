#pragma once
// The desktop clipboard.

#include <chrono>
#include <string>

namespace shell {

// Puts UTF-8 text on the clipboard (invalid bytes become U+FFFD). Main thread only.
void write_clipboard_text(const std::string& text);

// The clipboard's plain text as UTF-8, read on the main thread while the caller waits at most
// `limit`. Empty when the clipboard holds no text (an image), has no owner, or its owner does
// not answer in time; a late answer is dropped. Any thread but the main thread, while the
// event loop runs.
std::string read_clipboard_text(std::chrono::milliseconds limit);

}  // namespace shell
