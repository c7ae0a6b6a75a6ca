#pragma once
// The page's origin, orvane://localhost, and the paths under it. The page bridge answers only
// documents of this origin, and the window never navigates anywhere else.

#include <optional>
#include <string>
#include <string_view>

namespace context {

inline constexpr std::string_view page_scheme = "orvane";
inline constexpr std::string_view page_origin = "orvane://localhost";

// The address of a path of the page ("/index.html" -> "orvane://localhost/index.html").
std::string page_uri(std::string_view path);

// True for any address under orvane://localhost/ (the form WebKit gives addresses in).
bool is_page_uri(std::string_view uri);

// The file path a request of the page's scheme asks for: query and fragment dropped,
// percent-escapes decoded, "/" standing for `entry`. None for other origins and broken escapes.
std::optional<std::string> requested_path(std::string_view uri, std::string_view entry);

}  // namespace context
