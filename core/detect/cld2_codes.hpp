#pragma once
// CLD2's language codes ("en", "zh-Hant", "iw", ...) as ISO 639-3 codes.

#include <optional>
#include <string_view>

namespace detect {

// Nothing for CLD2's "unknown" and for the few CLD2 languages without an ISO 639-3 code.
std::optional<std::string_view> iso639_3_of_cld2(std::string_view cld2_code);

}  // namespace detect
