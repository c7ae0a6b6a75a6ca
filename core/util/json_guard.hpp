#pragma once
// Guards for JSON that comes from outside (a model server, a helper, the page): nlohmann's
// reader builds any depth, but serialising or destroying a deeply nested value recurses once
// per level, so a reply of a few hundred kilobytes of brackets could end the process.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace util {

// Deeper than any value our peers send.
inline constexpr std::size_t kJsonDepthLimit = 256;

// True when no array or object in `text` nests deeper than `limit` (brackets inside strings
// do not count). Looks at the text only; it need not be valid JSON.
bool json_nesting_within(std::string_view text, std::size_t limit = kJsonDepthLimit);

// The text parsed, when it is one valid JSON value nested no deeper than the limit; otherwise
// nothing, with the reason in `why` when given. Never throws.
std::optional<nlohmann::ordered_json> parse_untrusted_json(std::string_view text, std::string* why = nullptr);

// At most `max_chars` characters of the text (decoded leniently) for a message, with "…" when
// cut, so that an error quoting a reply stays short whatever the reply.
std::string excerpt(std::string_view text, std::size_t max_chars = 300);

}  // namespace util
