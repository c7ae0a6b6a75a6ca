// Reading config.toml: TOML text to a Config, with the rules on required keys and types.
#include "config/config.hpp"

#include <toml++/toml.h>

#include <optional>
#include <string>

namespace config {

namespace {

using error::TranslateError;

// The reader's errors travel as plain text until the public function wraps them.
struct ReadError {
    std::string text;
};

// Each reader below stops at its first error and hands it up unchanged, so a read yields either a
// complete value or one message.
template <class T>
using Read = util::Result<T, ReadError>;

ReadError missing(std::string_view key) { return {"missing field `" + std::string(key) + "`"}; }

// Names the type found in the file, for the tail of the wrong_type message.
const char* type_name(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string: return "string";
        case toml::node_type::integer: return "integer";
        case toml::node_type::floating_point: return "float";
        case toml::node_type::boolean: return "boolean";
        case toml::node_type::table: return "table";
        case toml::node_type::array: return "array";
        case toml::node_type::date: return "date";
        case toml::node_type::time: return "time";
        case toml::node_type::date_time: return "date-time";
        case toml::node_type::none: break;
    }
    return "nothing";
}

// `key` is the dotted path shown to the user. A quoted number for the hotkey window gives: invalid
// type for `hotkey.window_ms`: expected a non-negative integer, found string.
ReadError wrong_type(std::string_view key, const toml::node& node, std::string_view expected) {
    return {"invalid type for `" + std::string(key) + "`: expected " + std::string(expected) + ", found " +
            type_name(node)};
}

Read<std::string> read_string(std::string_view key, const toml::node& node) {
    // as_string gives null for a node of another type and converts nothing, so an unquoted 5 is an
    // error and not "5".
    if (auto s = node.as_string()) return s->get();
    return util::err(wrong_type(key, node, "a string"));
}

Read<bool> read_bool(std::string_view key, const toml::node& node) {
    if (auto b = node.as_boolean()) return b->get();
    return util::err(wrong_type(key, node, "a boolean"));
}

// TOML integers are signed 64-bit, so once negatives are refused the cast cannot change the value.
// A float such as 400.0 fails as a wrong type, while -1 fails as an invalid value.
Read<std::uint64_t> read_u64(std::string_view key, const toml::node& node) {
    auto i = node.as_integer();
    if (!i) return util::err(wrong_type(key, node, "a non-negative integer"));
    if (i->get() < 0) {
        return util::err(ReadError{"invalid value for `" + std::string(key) + "`: " + std::to_string(i->get()) +
                                   ", expected a non-negative integer"});
    }
    return static_cast<std::uint64_t>(i->get());
}

// A string that may be absent (then the default stays) but must be a string when present.
std::optional<ReadError> read_optional_string(const toml::table& table, std::string_view key, std::string_view path,
                                              std::string& into) {
    // `key` finds the member in its own table; `path` serves only the error message. `into` is
    // written only after the type check, so an absent key leaves the caller's default standing.
    if (auto node = table.get(key)) {
        auto value = read_string(path, *node);
        if (!value) return value.error();
        into = std::move(*value);
    }
    return std::nullopt;
}

// The boolean twin of read_optional_string. The result is reversed from Read: an empty optional
// means success, and a filled one holds the error, which is why callers return when it tests true.
std::optional<ReadError> read_optional_bool(const toml::table& table, std::string_view key, std::string_view path,
                                            bool& into) {
    if (auto node = table.get(key)) {
        auto value = read_bool(path, *node);
        if (!value) return value.error();
        into = *value;
    }
    return std::nullopt;
}

// Builds a new map from the file's entries alone. An empty table therefore gives an empty map, and
// one value that is not a string fails the whole read.
Read<std::map<std::string, std::string>> read_targets(const toml::node& node) {
    auto table = node.as_table();
    if (!table) return util::err(wrong_type("targets", node, "a table"));
    std::map<std::string, std::string> targets;
    for (const auto& [key, value] : *table) {
        std::string code(key.str());
        auto name = read_string("targets." + code, value);
        if (!name) return util::err(name.error());
        targets.emplace(std::move(code), std::move(*name));
    }
    return targets;
}

// The section may be left out, but once present it must hold window_ms: an empty [hotkey] table is
// an error and does not fall back to 400.
Read<Hotkey> read_hotkey(const toml::node& node) {
    auto table = node.as_table();
    if (!table) return util::err(wrong_type("hotkey", node, "a table"));
    auto window = table->get("window_ms");
    if (!window) return util::err(missing("window_ms"));
    auto ms = read_u64("hotkey.window_ms", *window);
    if (!ms) return util::err(ms.error());
    return Hotkey{*ms};
}

// All four members may be absent and then stay empty. An endpoint without a base_url or model
// still reads successfully here; translate_auto passes over it later.
Read<Endpoint> read_endpoint(const toml::node& node) {
    auto table = node.as_table();
    if (!table) return util::err(wrong_type("online.endpoints", node, "a table"));
    Endpoint e;
    if (auto f = read_optional_string(*table, "label", "online.endpoints.label", e.label)) return util::err(*f);
    if (auto f = read_optional_string(*table, "base_url", "online.endpoints.base_url", e.base_url)) return util::err(*f);
    if (auto f = read_optional_string(*table, "api_key", "online.endpoints.api_key", e.api_key)) return util::err(*f);
    if (auto f = read_optional_string(*table, "model", "online.endpoints.model", e.model)) return util::err(*f);
    return e;
}

Read<Online> read_online(const toml::node& node) {
    auto table = node.as_table();
    if (!table) return util::err(wrong_type("online", node, "a table"));
    Online online;
    if (auto f = read_optional_bool(*table, "enabled", "online.enabled", online.enabled)) return util::err(*f);
    if (auto list = table->get("endpoints")) {
        auto array = list->as_array();
        if (!array) return util::err(wrong_type("online.endpoints", *list, "an array"));
        // The file's order is kept, and it is the order in which translate_auto tries the
        // endpoints. One malformed element rejects the whole configuration, not just itself.
        for (const auto& element : *array) {
            auto endpoint = read_endpoint(element);
            if (!endpoint) return util::err(endpoint.error());
            online.endpoints.push_back(std::move(*endpoint));
        }
    }
    return online;
}

Read<Ane> read_ane(const toml::node& node) {
    auto table = node.as_table();
    if (!table) return util::err(wrong_type("ane", node, "a table"));
    Ane ane;
    // An [ane] table without `enabled` keeps the record's default of true, whereas [online]
    // without it stays off.
    if (auto f = read_optional_bool(*table, "enabled", "ane.enabled", ane.enabled)) return util::err(*f);
    if (auto f = read_optional_string(*table, "helper", "ane.helper", ane.helper)) return util::err(*f);
    return ane;
}

Read<Config> read_config(const toml::table& doc) {
    // Presence is checked for all four keys before any type. A file with a numeric base_url and no
    // model thus reports the missing `model` first. The unchecked dereferences of doc.get below
    // rely on this loop.
    for (std::string_view key : {"base_url", "api_key", "model", "targets"}) {
        if (!doc.contains(key)) return util::err(missing(key));
    }
    Config config;
    // Each pair ties a key to the address of its field, so the loop's copies still write into
    // `config`.
    for (auto [key, field] : {std::pair{"base_url", &config.base_url}, std::pair{"api_key", &config.api_key},
                              std::pair{"model", &config.model}}) {
        auto value = read_string(key, *doc.get(key));
        if (!value) return util::err(value.error());
        *field = std::move(*value);
    }
    auto targets = read_targets(*doc.get("targets"));
    if (!targets) return util::err(targets.error());
    // Replaces the built-in languages instead of adding to them: a file listing only "fr" leaves
    // one target.
    config.targets = std::move(*targets);

    // The three sections from here on are optional, and an absent one keeps its
    // default-constructed value. Keys that no reader asks for are ignored.
    if (auto node = doc.get("hotkey")) {
        auto hotkey = read_hotkey(*node);
        if (!hotkey) return util::err(hotkey.error());
        config.hotkey = *hotkey;
    }
    if (auto node = doc.get("online")) {
        auto online = read_online(*node);
        if (!online) return util::err(online.error());
        config.online = std::move(*online);
    }
    if (auto node = doc.get("ane")) {
        auto ane = read_ane(*node);
        if (!ane) return util::err(ane.error());
        config.ane = std::move(*ane);
    }
    return config;
}

}  // namespace

// Syntax errors arrive as exceptions from the parser and carry a line and column; errors in keys
// and types come from read_config as plain text without a position. Both leave as Config errors.
error::Result<Config> Config::from_toml_str(std::string_view text) {
    toml::table doc;
    try {
        doc = toml::parse(text);
    } catch (const toml::parse_error& e) {
        // Refers into the exception `e`, so it is used only inside this handler.
        const auto& where = e.source().begin;
        return util::err(TranslateError::Config("TOML parse error at line " + std::to_string(where.line) +
                                                ", column " + std::to_string(where.column) + ": " +
                                                std::string(e.description())));
    }
    auto config = read_config(doc);
    if (!config) return util::err(TranslateError::Config(config.error().text));
    return std::move(*config);
}

}  // namespace config
