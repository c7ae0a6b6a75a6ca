#pragma once
// The table of the page's files as the build generates it from app/src (see generator/).

#include <cstddef>
#include <span>
#include <string_view>

namespace context::embedded {

struct Entry {
    std::string_view path;        // "/index.html": the path in app/src with a leading "/"
    std::string_view compressed;  // Brotli stream
    std::size_t size;             // bytes after decompression
};

// Sorted by path. Defined in the generated source.
std::span<const Entry> table();

}  // namespace context::embedded
