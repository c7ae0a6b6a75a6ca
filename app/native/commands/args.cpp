/*
 * Finds a command's argument in the payload and converts its JSON value to the type the body
 * takes. read_arg calls find_arg first, then the ArgReader for the type; the readers return bare
 * error text, which read_arg wraps with invalid_args. Most conversions are left to the JSON
 * library, but integers are checked by hand.
 */
#include "commands/args.hpp"

namespace commands {

namespace {

// The JSON library's own conversion, whose type error names the type expected and the one found.
template <class T>
util::Result<T, std::string> convert(const nlohmann::json& value) {
    // get() throws on a type mismatch; catching it here turns a bad argument into an error value.
    try {
        return value.get<T>();
    } catch (const nlohmann::json::exception& e) {
        return util::err(std::string(e.what()));
    }
}

}  // namespace

util::Result<std::string, std::string> ArgReader<std::string>::read(const nlohmann::json& value) {
    return convert<std::string>(value);
}

util::Result<bool, std::string> ArgReader<bool>::read(const nlohmann::json& value) {
    return convert<bool>(value);
}

util::Result<std::uint64_t, std::string> ArgReader<std::uint64_t>::read(const nlohmann::json& value) {
    // The JSON library would silently wrap a negative number and cut a fraction.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    // Also true for unsigned numbers, so the unsigned case has to come first. A signed 7 passes,
    // while -3 is refused.
    if (value.is_number_integer()) {
        // Parsed text stores non-negative integers as unsigned, but values built in code may not.
        if (value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
        return util::err("invalid value: integer `" + value.dump() + "`, expected a non-negative integer");
    }
    // Refused even when the value is whole: 2.0 fails just like 2.5.
    if (value.is_number_float()) {
        return util::err("invalid type: floating point `" + value.dump() + "`, expected a non-negative integer");
    }
    // Only non-numbers get here, such as the string "5", and the library answers them with its
    // type error.
    return convert<std::uint64_t>(value);
}

// One element that is not a string fails the whole list.
util::Result<std::vector<std::string>, std::string> ArgReader<std::vector<std::string>>::read(
    const nlohmann::json& value) {
    return convert<std::vector<std::string>>(value);
}

// The command is the first parameter but the key comes first in the text: ("open_url_cmd", "url",
// "e") gives "invalid args `url` for command `open_url_cmd`: e".
std::string invalid_args(std::string_view command, std::string_view key, std::string_view error) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(error);
    return out;
}

// A null pointer means the key is absent, while a key holding JSON null gives a pointer to that
// null; read_arg tells the two apart for required arguments. The pointer leads into `payload`, so
// it must not outlive it.
util::Result<const nlohmann::json*, std::string> find_arg(std::string_view command, const Payload& payload,
                                                          std::string_view key) {
    if (std::holds_alternative<BytesPayload>(payload)) {
        return util::err(invalid_args(command, key,
                                      "command " + std::string(command) + " expected a value for key " +
                                          std::string(key) + " but the IPC call used a bytes payload"));
    }
    const auto& object = std::get<nlohmann::json>(payload);
    if (!object.is_object()) return static_cast<const nlohmann::json*>(nullptr);
    auto it = object.find(key);
    if (it == object.end()) return static_cast<const nlohmann::json*>(nullptr);
    return &*it;
}

}  // namespace commands
