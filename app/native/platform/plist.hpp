#pragma once
// A reader for XML property lists, the format of a bundle's Contents/Info.plist.
// Binary property lists are not read: our bundles carry the XML form.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.hpp"

namespace platform {

struct PlistValue {
    enum class Kind { String, Integer, Real, Boolean, Date, Data, Array, Dict };

    Kind kind = Kind::String;
    // The element's text for the scalar kinds ("true"/"false" for booleans).
    std::string text;
    std::vector<PlistValue> items;
    std::vector<std::pair<std::string, PlistValue>> entries;

    // The value of a dictionary key (the last one when a key repeats), or nullptr.
    const PlistValue* find(std::string_view key) const;
};

// Parses a whole XML property list; the error names what was malformed.
util::Result<PlistValue, std::string> parse_plist(std::string_view xml);

// The value of a top-level key as plain text, trimmed: strings, numbers, dates and data as written,
// booleans as "true" or "false". Empty when the file cannot be read or parsed, the key is missing,
// or its value is an array or a dictionary.
std::string plist_extract_raw(const std::filesystem::path& file, std::string_view key);

}  // namespace platform
