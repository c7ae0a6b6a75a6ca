/*
 * Each field() overload takes the same path: it returns at once when an error is kept, asks next()
 * for the value, then stores it, resets the output or records an error. next() hides whether the
 * source is an object or an array, so the overloads need not know. Calls must follow the record's
 * declaration order, because an array is read by a position that moves on by one per call. A call
 * that fails leaves its output untouched.
 */
#include "records/record_reader.hpp"

namespace records {

// Keeps a reference to the JSON value, which must outlive the reader. With 5 fields of which 3 are
// required, an array of 2 gives "invalid length 2, ... with 3 to 5 elements"; when both counts are
// equal, the range shrinks to one number.
RecordReader::RecordReader(const nlohmann::json& value, std::string_view record, std::size_t fields,
                           std::size_t required_in_array)
    : value_(value) {
    if (value.is_object()) return;
    if (value.is_array()) {
        std::size_t length = value.size();
        if (length < required_in_array || length > fields) {
            error_ = "invalid length " + std::to_string(length) + ", expected " + std::string(record) + " with " +
                     (required_in_array == fields ? "" : std::to_string(required_in_array) + " to ") +
                     std::to_string(fields) + " elements";
        }
        return;
    }
    error_ = "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(record);
}

const nlohmann::json* RecordReader::next(std::string_view key) {
    // The position moves on for objects too, where it has no effect. In an array of 2, the third
    // call gets index 2 and so nullptr, which lets trailing optional fields be left off.
    std::size_t index = position_++;
    if (value_.is_array()) return index < value_.size() ? &value_[index] : nullptr;
    auto it = value_.find(key);
    return it == value_.end() ? nullptr : &*it;
}

void RecordReader::wrong_type(std::string_view key, std::string_view expected, const nlohmann::json& found) {
    error_ = "invalid type for field `" + std::string(key) + "`: expected " + std::string(expected) + ", found " +
             found.type_name();
}

void RecordReader::field(std::string_view key, std::string& out) {
    if (failed()) return;
    const nlohmann::json* v = next(key);
    if (v == nullptr) {
        error_ = "missing field `" + std::string(key) + "`";
    } else if (!v->is_string()) {
        wrong_type(key, "a string", *v);
    } else {
        out = v->get<std::string>();
    }
}

void RecordReader::field(std::string_view key, std::optional<std::string>& out) {
    if (failed()) return;
    const nlohmann::json* v = next(key);
    if (v == nullptr || v->is_null()) {
        out.reset();
    } else if (!v->is_string()) {
        wrong_type(key, "a string or null", *v);
    } else {
        out = v->get<std::string>();
    }
}

void RecordReader::field(std::string_view key, std::optional<bool>& out) {
    if (failed()) return;
    const nlohmann::json* v = next(key);
    if (v == nullptr || v->is_null()) {
        out.reset();
    } else if (!v->is_boolean()) {
        wrong_type(key, "a boolean or null", *v);
    } else {
        out = v->get<bool>();
    }
}

void RecordReader::field(std::string_view key, std::optional<std::vector<std::string>>& out) {
    if (failed()) return;
    const nlohmann::json* v = next(key);
    if (v == nullptr || v->is_null()) {
        out.reset();
        return;
    }
    if (!v->is_array()) return wrong_type(key, "a list of strings or null", *v);
    // Gathered aside, so that a bad item leaves the output as it was: ["a", 1] fails with "found
    // number" and stores nothing.
    std::vector<std::string> items;
    for (const auto& item : *v) {
        if (!item.is_string()) return wrong_type(key, "a list of strings or null", item);
        items.push_back(item.get<std::string>());
    }
    out = std::move(items);
}

}  // namespace records
