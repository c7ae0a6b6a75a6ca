#pragma once
// Reading a command's arguments from the page's JSON object, one key at a time.
//
// Every reading failure reaches the page as
//   invalid args `{key}` for command `{name}`: {error}
// where {error} is the reader's own text. Keys a command does not use are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"
#include "util/result.hpp"

namespace commands {

// Turns one present, non-null JSON value into a T, or says why it cannot.
// Records given whole (settings, backend) add their own specialisation beside their type.
template <class T>
struct ArgReader;

template <>
struct ArgReader<std::string> {
    static util::Result<std::string, std::string> read(const nlohmann::json& value);
};

template <>
struct ArgReader<bool> {
    static util::Result<bool, std::string> read(const nlohmann::json& value);
};

// A non-negative integer: negative and fractional numbers are refused.
template <>
struct ArgReader<std::uint64_t> {
    static util::Result<std::uint64_t, std::string> read(const nlohmann::json& value);
};

template <>
struct ArgReader<std::vector<std::string>> {
    static util::Result<std::vector<std::string>, std::string> read(const nlohmann::json& value);
};

// Why the argument `key` of command `command` could not be read, as the page receives it.
std::string invalid_args(std::string_view command, std::string_view key, std::string_view error);

// The value stored under `key`, or nothing when the key is absent. Fails (with the complete
// message for the page) only when the payload is bytes rather than JSON. A JSON payload
// that is not an object has no keys.
util::Result<const nlohmann::json*, std::string> find_arg(std::string_view command, const Payload& payload,
                                                          std::string_view key);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Reads one argument. A std::optional<T> argument is "no value" when its key is absent or
// null; any other argument is required.
template <class T>
util::Result<T, std::string> read_arg(std::string_view command, const Payload& payload, std::string_view key) {
    auto found = find_arg(command, payload, key);
    if (!found) return util::err(std::move(found).error());
    const nlohmann::json* value = found.value();
    if constexpr (IsOptional<T>::value) {
        if (value == nullptr || value->is_null()) return T{};
        auto read = ArgReader<typename T::value_type>::read(*value);
        if (!read) return util::err(invalid_args(command, key, read.error()));
        return T{std::move(read).value()};
    } else {
        if (value == nullptr) {
            return util::err(invalid_args(
                command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
        }
        auto read = ArgReader<T>::read(*value);
        if (!read) return util::err(invalid_args(command, key, read.error()));
        return read;
    }
}

}  // namespace commands
