#pragma once
// The page's files, embedded in the executable at build time (Brotli-compressed) and
// decompressed when served.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace context {

// The file's bytes; none when the path is not in the table. Paths start with "/".
std::optional<std::string> find_file(std::string_view path);

// Every path in the table, in ascending order.
std::vector<std::string_view> file_paths();

// The media type a file is served with, from its extension; "application/octet-stream" for
// anything unknown.
std::string_view content_type(std::string_view path);

}  // namespace context
