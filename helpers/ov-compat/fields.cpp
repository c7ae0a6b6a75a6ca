/*
 * Turns a request body into one flat list of name and value pairs, whichever format it came in.
 * read_fields picks the parser by media type and reports failure through problem, leaving values
 * empty, so callers look at problem first. Form text goes through parse_form, which splits before
 * decoding; JSON members are flattened, with non_string keeping the type information that the
 * flattening loses. The lookups scan these lists in order, so repeated names keep their sequence.
 */
#include "fields.hpp"

#include <algorithm>

#include "util/json_guard.hpp"
#include "util/text.hpp"

namespace compat_server {

namespace {

std::string decode_component(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            // Both digits must exist and be hexadecimal; otherwise the percent sign stays as it
            // is, so "100%" decodes to itself and "%41" to "A".
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && util::hex_digit_value(text[i + 1]) >= 0 && util::hex_digit_value(text[i + 2]) >= 0) {
            out += static_cast<char>(util::hex_digit_value(text[i + 1]) * 16 + util::hex_digit_value(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string media_type(std::string_view content_type) {
    std::string type(util::trim(content_type.substr(0, content_type.find(';'))));
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parse_form(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t start = 0;
    // The last field sets end to the text's size and start one past it, which ends the loop; with
    // "<" instead, nothing else would change but a final empty piece.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view pair = text.substr(start, end - start);
        // A client may end the body with a line break; it belongs to no field.
        while (!pair.empty() && (pair.back() == '\n' || pair.back() == '\r')) pair.remove_suffix(1);
        // Empty pieces, as in "a=1&&b=2", give no field.
        if (!pair.empty()) {
            std::size_t equals = pair.find('=');
            // Splitting comes before decoding, so an escaped "%26" or "%3D" stays inside its name
            // or value. A piece without "=" is a name with an empty value.
            std::string name = decode_component(pair.substr(0, equals));
            std::string value = equals == std::string_view::npos ? std::string() : decode_component(pair.substr(equals + 1));
            // Checked after decoding, since escapes such as "%FF" can produce bytes that are not
            // UTF-8. One bad field rejects the whole text.
            if (!util::is_valid_utf8(name) || !util::is_valid_utf8(value)) return std::nullopt;
            fields.emplace_back(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return fields;
}

Fields read_fields(std::string_view content_type, std::string_view body) {
    Fields fields;
    std::string type = media_type(content_type);
    if (type == "multipart/form-data") {
        fields.problem = BodyProblem::Multipart;
        return fields;
    }
    if (type == "application/json") {
        fields.is_json = true;
        // A member nested deeper than the limit would recurse once per level when it is
        // written back out below, so such a body is refused before it is built.
        nlohmann::json value(nlohmann::json::value_t::discarded);
        // Parsing runs without exceptions; a body nested too deeply leaves the value discarded, so
        // it is reported as Malformed just like a syntax error.
        if (util::json_nesting_within(body)) value = nlohmann::json::parse(body, nullptr, false);
        if (value.is_discarded()) {
            fields.problem = BodyProblem::Malformed;
            return fields;
        }
        if (!value.is_object()) {
            fields.problem = BodyProblem::NotObject;
            return fields;
        }
        for (const auto& [name, member] : value.items()) {
            // {"text":["a",5]} gives two "text" values, "a" and "5", and one "text" entry in
            // non_string.
            auto add = [&](const nlohmann::json& item) {
                if (item.is_string()) {
                    fields.values.emplace_back(name, item.get<std::string>());
                } else {
                    fields.non_string.push_back(name);
                    fields.values.emplace_back(name, item.dump());
                }
            };
            if (member.is_array()) {
                // An empty array adds no value, so "name[]" records that the member was present;
                // has looks for that mark.
                if (member.empty()) fields.non_string.push_back(name + "[]");
                for (const auto& item : member) add(item);
            } else {
                add(member);
            }
        }
        return fields;
    }
    // Every other media type, including a missing one, is read as form fields.
    auto form = parse_form(body);
    if (!form) {
        fields.problem = BodyProblem::Malformed;
        return fields;
    }
    fields.values = std::move(*form);
    return fields;
}

std::vector<std::string> Fields::all(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& [key, value] : values) {
        if (key == name) found.push_back(value);
    }
    return found;
}

std::optional<std::string> Fields::first(std::string_view name) const {
    for (const auto& [key, value] : values) {
        if (key == name) return value;
    }
    return std::nullopt;
}

bool Fields::has(std::string_view name) const {
    return first(name).has_value() || std::find(non_string.begin(), non_string.end(), std::string(name) + "[]") != non_string.end();
}

// An empty array does not count here, because its mark carries the "[]" suffix.
bool Fields::has_non_string(std::string_view name) const {
    return std::find(non_string.begin(), non_string.end(), name) != non_string.end();
}

}  // namespace compat_server
