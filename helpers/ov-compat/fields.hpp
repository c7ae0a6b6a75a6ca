#pragma once
// The fields of a request body, read the same way whatever the client sent: a JSON object, or
// form fields ("+" a space, %XX escapes) from the body alone, never from the query string.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace compat_server {

enum class BodyProblem { None, Malformed, NotObject, Multipart };

struct Fields {
    BodyProblem problem = BodyProblem::None;
    // Form fields in body order, or for JSON, each member (strings as they are, other values
    // as JSON text) with every element of an array member as its own field.
    std::vector<std::pair<std::string, std::string>> values;
    // For JSON bodies: members whose value (or an element of it) is not a string.
    std::vector<std::string> non_string;
    bool is_json = false;

    std::vector<std::string> all(std::string_view name) const;
    std::optional<std::string> first(std::string_view name) const;
    bool has(std::string_view name) const;
    bool has_non_string(std::string_view name) const;
};

// Reads a body by its Content-Type (only its media type counts, without case).
Fields read_fields(std::string_view content_type, std::string_view body);

// The decoded form fields of a urlencoded text; nothing when a field is not valid UTF-8.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_form(std::string_view text);

// The media type of a Content-Type value, lower-cased, without parameters.
std::string media_type(std::string_view content_type);

}  // namespace compat_server
