#pragma once
// Reading what a tool wrote on its error stream.

#include <string>
#include <string_view>

namespace ov_ane {

// The last non-blank line of `text` (decoded leniently), trimmed; `fallback` when there is none.
std::string last_line_or(std::string_view text, std::string_view fallback);

}  // namespace ov_ane
