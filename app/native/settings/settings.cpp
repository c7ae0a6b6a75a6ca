/*
 * Converts the settings record to and from JSON text. Both directions walk for_each_field, so key
 * names and their order live in one place: parse_settings checks the text and passes the value to
 * from_json, while format_settings prints what to_ordered_json builds.
 */
#include "settings/settings.hpp"

#include <cstdlib>
#include <optional>
#include <set>

#include "records/record_reader.hpp"
#include "util/env.hpp"

namespace settings {

namespace {

// Must equal the number of fields for_each_field visits, so a field added there has to be counted
// here.
constexpr std::size_t kFields = 16;
// The array form must carry at least the two required strings and the voice file.
constexpr std::size_t kRequiredInArray = 3;

template <class T>
void put(nlohmann::ordered_json& out, std::string_view key, const T& value) {
    out[std::string(key)] = value;
}

// Overload resolution prefers this more specialized form for optional fields; an unset one still
// writes its key, with null.
template <class T>
void put(nlohmann::ordered_json& out, std::string_view key, const std::optional<T>& value) {
    if (value) {
        out[std::string(key)] = *value;
    } else {
        out[std::string(key)] = nullptr;
    }
}

}  // namespace

util::Result<Settings, std::string> from_json(const nlohmann::json& value) {
    records::RecordReader reader(value, "struct Settings", kFields, kRequiredInArray);
    Settings settings;
    for_each_field(settings, [&](std::string_view key, auto& field) { reader.field(key, field); });
    if (reader.failed()) return util::err(reader.error());
    return settings;
}

nlohmann::ordered_json to_ordered_json(const Settings& settings) {
    // ordered_json keeps insertion order, where plain json would sort the keys.
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for_each_field(settings, [&](std::string_view key, const auto& field) { put(out, key, field); });
    return out;
}

// The JSON library finds this by argument-dependent lookup when a Settings is turned into an
// ordered_json.
void to_json(nlohmann::ordered_json& out, const Settings& settings) { out = to_ordered_json(settings); }

util::Result<Settings, std::string> parse_settings(std::string_view text) {
    // The JSON library keeps the last of two equal keys; the record must refuse them instead.
    std::optional<std::string> duplicate;
    std::set<std::string, std::less<>> seen;
    auto watch = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        // Keys of the outermost object arrive at depth 1. In {"a":{"b":1},"b":2} the inner "b" has
        // depth 2 and is not counted, so this text has no duplicate.
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && !duplicate) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (!seen.insert(key).second) duplicate = key;
        }
        // False would make the parser discard the element.
        return true;
    };
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(text, watch);
    } catch (const nlohmann::json::exception& e) {
        return util::err(std::string(e.what()));
    }
    // Comes after the parse, so malformed text reports its syntax error even when a key was
    // repeated before it.
    if (duplicate && value.is_object()) return util::err("duplicate field `" + *duplicate + "`");
    return from_json(value);
}

util::Result<std::string, std::string> format_settings(const Settings& settings) {
    // dump throws on a string that is not valid UTF-8.
    try {
        return to_ordered_json(settings).dump(2);
    } catch (const nlohmann::json::exception& e) {
        return util::err(std::string(e.what()));
    }
}

Settings default_settings() {
    // Optional fields not assigned below stay unset.
    Settings s;
    s.tts_output_dir = util::home_or_tmp() + "/Downloads";
    s.tts_engine = "qwen";
    s.theme = "light";
    s.smart_mode = false;
    s.mother_tongue = "en";
    s.compat_api = false;
    s.compat_lan = false;
    s.compat_relay = false;
    return s;
}

}  // namespace settings
