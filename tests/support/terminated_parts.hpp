#pragma once
// Logs, /proc records and recorded arguments end each entry with a separator; a tail without
// one is an entry still being written, so it is left out.

#include <string>
#include <vector>

namespace support {

inline std::vector<std::string> terminated_parts(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto end = text.find(separator); end != std::string::npos; end = text.find(separator, start)) {
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace support
