#pragma once
// Reads a fixed record from JSON: an object by key (unknown keys ignored), or an array giving
// the fields by position in declaration order.
//
// Fields are read in declaration order with field(); the first failure is kept and every later
// call does nothing. The error texts reach the page only inside a command's argument error.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace records {

class RecordReader {
public:
    // `fields`: how many fields the record has; `required_in_array`: how many leading elements
    // an array must hold (later ones may be left off). `record` names the record in errors.
    RecordReader(const nlohmann::json& value, std::string_view record, std::size_t fields,
                 std::size_t required_in_array);

    // A required string.
    void field(std::string_view key, std::string& out);
    // Optional values: an absent key or null is "not set".
    void field(std::string_view key, std::optional<std::string>& out);
    void field(std::string_view key, std::optional<bool>& out);
    void field(std::string_view key, std::optional<std::vector<std::string>>& out);

    bool failed() const { return error_.has_value(); }
    const std::string& error() const { return *error_; }

private:
    // The value for the next field, or nullptr when it is absent.
    const nlohmann::json* next(std::string_view key);
    void wrong_type(std::string_view key, std::string_view expected, const nlohmann::json& found);

    const nlohmann::json& value_;
    std::size_t position_ = 0;
    std::optional<std::string> error_;
};

}  // namespace records
