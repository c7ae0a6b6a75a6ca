#pragma once
// Text from a client on its way into a log line. A decoded path or a header value may hold
// any byte: a line feed would let a client write a line of its own into the log, and an
// escape sequence would reach the terminal that shows it.

#include <string>
#include <string_view>

namespace loopback {

// `text` with every control character (C0, DEL, C1), line and paragraph separator and byte
// that is not part of valid UTF-8 written as \xHH (one per byte), and "\" as "\\", so that
// what is shown can always be told apart from an escape. Other UTF-8 text is kept as it is.
std::string log_text(std::string_view text);

}  // namespace loopback
