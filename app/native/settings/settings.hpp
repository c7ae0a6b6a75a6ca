#pragma once
// The application's own preferences, kept whole in $HOME/.config/orvane/settings.json.
//
// Nothing is cached: every read and every write goes to the file. The file holds keys, so it is
// created owner-only (0600) and replaced atomically; read-modify-write sequences inside the
// process go through update_settings, which holds one process-wide lock.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace settings {

// Optional fields are tri-state: a value, or not set (read from an absent key or null, written as
// null). Booleans that are not set count as false everywhere.
struct Settings {
    std::string tts_output_dir;
    std::string tts_engine;
    std::optional<std::string> voice_ref_path;
    std::optional<std::string> model;
    std::optional<std::string> target_lang;
    std::optional<std::string> picture_lang;
    std::optional<std::string> theme;
    std::optional<bool> smart_mode;
    std::optional<std::string> mother_tongue;
    std::optional<std::string> last_foreign;
    std::optional<bool> compat_api;
    std::optional<bool> compat_lan;
    std::optional<bool> compat_relay;
    std::optional<std::string> compat_key;
    std::optional<std::string> voxen_key;
    std::optional<std::vector<std::string>> langpacks;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// Calls f(key, field) for every field, in the order of the file.
template <class S, class F>
void for_each_field(S& s, F&& f) {
    f("tts_output_dir", s.tts_output_dir);
    f("tts_engine", s.tts_engine);
    f("voice_ref_path", s.voice_ref_path);
    f("model", s.model);
    f("target_lang", s.target_lang);
    f("picture_lang", s.picture_lang);
    f("theme", s.theme);
    f("smart_mode", s.smart_mode);
    f("mother_tongue", s.mother_tongue);
    f("last_foreign", s.last_foreign);
    f("compat_api", s.compat_api);
    f("compat_lan", s.compat_lan);
    f("compat_relay", s.compat_relay);
    f("compat_key", s.compat_key);
    f("voxen_key", s.voxen_key);
    f("langpacks", s.langpacks);
}

// Reads a record given as an object (unknown keys ignored) or as an array by position (the
// first three elements required, at most sixteen). The error says what was wrong.
util::Result<Settings, std::string> from_json(const nlohmann::json& value);
// The sixteen keys in file order, unset values as null.
nlohmann::ordered_json to_ordered_json(const Settings& settings);
// For replies to the page: the same object as the file's.
void to_json(nlohmann::ordered_json& out, const Settings& settings);

// The whole text of a settings file: exactly one record, optionally surrounded by white space,
// with no key given twice in the record's object.
util::Result<Settings, std::string> parse_settings(std::string_view text);
// The file's text: indent of two spaces, no newline at the end. Fails with the serializer's text.
util::Result<std::string, std::string> format_settings(const Settings& settings);

// HOME (or "/tmp" when unset, empty or not UTF-8) joined with ".config/orvane/settings.json". Creates
// the folder as a side effect (a failure to do so is ignored). Never fails.
std::filesystem::path settings_path();

// The built-in record; touches no file.
Settings default_settings();

// The stored record. A missing file is replaced by the defaults (a failure to write them is
// ignored), which are returned. A file that does not read (not UTF-8, not one valid record) is
// first kept as "settings.json.bad-<milliseconds>" beside the new one. A file that may not be
// read (no permission) is never replaced: the defaults are returned and a line on standard
// error says why. Never fails; any thread.
Settings read_settings();

// Replaces the file with `settings`. Fails with "serialize error: {}" or "write error: {}"; on a
// write error the previous file is left as it was. Any thread.
util::Result<void, std::string> write_settings(const Settings& settings);

// Reads the record (as read_settings), lets `change` edit it and writes it back, all under the
// process-wide settings lock, so that concurrent changes inside the process are never lost.
// `change` must not block for long. Fails as write_settings, and with "cannot read the
// settings: {path}: {reason}" when the file may not be read (it is left as it is).
util::Result<void, std::string> update_settings(const std::function<void(Settings&)>& change);

}  // namespace settings
