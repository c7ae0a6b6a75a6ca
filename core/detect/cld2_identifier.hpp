#pragma once
// The identifier the core uses: CLD2, with a rule on the Unicode script for the short texts
// CLD2 cannot judge on its own.

#include <optional>
#include <string_view>

#include "detect/identifier.hpp"

namespace detect {

// Thread-safe; any thread may call it at once. The text may hold invalid UTF-8.
std::optional<Guess> cld2_identify(std::string_view text);

}  // namespace detect
