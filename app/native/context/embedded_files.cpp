/*
 * Serves the page's files out of the generated table: an exact path leads to an entry, whose
 * stream is decompressed into a new string on each call, and the media type is picked from the
 * path's ending alone. Nothing is kept between calls, so asking twice for a file decompresses it
 * twice.
 */
#include "context/embedded_files.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

#include "context/embedded_table.hpp"

namespace context {

std::optional<std::string> find_file(std::string_view path) {
    auto table = embedded::table();
    // The binary search needs the table sorted by path; out of order, files that exist could seem
    // absent.
    auto it = std::lower_bound(table.begin(), table.end(), path,
                               [](const embedded::Entry& e, std::string_view p) { return e.path < p; });
    // A missing path lands on its next neighbour: "/b.js" between "/a.js" and "/c.js" finds
    // "/c.js", hence the second test.
    if (it == table.end() || it->path != path) return std::nullopt;

    std::string bytes(it->size, '\0');
    // Goes in as the buffer's room and comes back as the bytes written.
    std::size_t out_size = bytes.size();
    auto status = BrotliDecoderDecompress(it->compressed.size(),
                                          reinterpret_cast<const std::uint8_t*>(it->compressed.data()),
                                          &out_size, reinterpret_cast<std::uint8_t*>(bytes.data()));
    // The table is made by our own build; a stream that does not decode to its recorded size
    // means a broken build, and serving part of a file would hide it.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || out_size != it->size) return std::nullopt;
    return bytes;
}

std::vector<std::string_view> file_paths() {
    std::vector<std::string_view> paths;
    for (const auto& entry : embedded::table()) paths.push_back(entry.path);
    return paths;
}

std::string_view content_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".webp", "image/webp"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
    }};
    // The match is case-sensitive, so "/A.PNG" gets the fallback type.
    for (const auto& [extension, type] : types) {
        if (path.ends_with(extension)) return type;
    }
    return "application/octet-stream";
}

}  // namespace context
