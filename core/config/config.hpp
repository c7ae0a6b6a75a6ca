#pragma once
// The core library's settings, stored as config.toml in the user's configuration folder.
// Every caller loads the record afresh for each request; nothing is cached.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "error/translate_error.hpp"

namespace config {

struct Hotkey {
    std::uint64_t window_ms = 400;
    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

struct Endpoint {
    std::string label;
    std::string base_url;
    std::string api_key;
    std::string model;
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

struct Online {
    bool enabled = false;
    std::vector<Endpoint> endpoints;
    friend bool operator==(const Online&, const Online&) = default;
};

struct Ane {
    bool enabled = true;
    // Path of the on-device helper; empty means it is searched for.
    std::string helper;
    friend bool operator==(const Ane&, const Ane&) = default;
};

struct Config {
    std::string base_url = "http://localhost:8000/v1";
    std::string api_key = "vulk";
    std::string model = "Hy-MT2-7B-4bit";
    // Code to English name, kept in ascending order of the code.
    std::map<std::string, std::string> targets = {
        {"en", "English"}, {"es", "Spanish"}, {"zh", "Chinese"}, {"ko", "Korean"}, {"fr", "French"}};
    Hotkey hotkey;
    Online online;
    Ane ane;

    friend bool operator==(const Config&, const Config&) = default;

    // The built-in defaults (the same as a default-constructed record).
    static Config defaults();
    // OV_CONFIG first, then the user file, then the defaults. Never fails.
    static Config load();
    // Writes the user file (never the OV_CONFIG file), mode 0600, through a new file renamed
    // over the old one. A user file that does not read is first kept as
    // "config.toml.bad-<milliseconds since the epoch>", since load gave defaults in its place.
    static error::Result<void> save_user(const Config& config);
    // HOME joined with ".config/orvane/config.toml"; "/tmp" in place of a HOME that is unset,
    // empty or not valid UTF-8. Touches no file.
    static std::filesystem::path user_path();
    static error::Result<Config> from_path(const std::filesystem::path& path);
    static error::Result<Config> from_toml_str(std::string_view text);
    // The exact text that save_user writes.
    static error::Result<std::string> to_toml(const Config& config);
};

}  // namespace config
