#pragma once
// Calling commands the way the page does, and writing config.toml for them.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/dispatcher.hpp"

namespace command_support {

inline commands::Answer call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    return commands::dispatch_and_wait(name, args);
}

// The answer's value; a failed call fails the test with its error. Objects in it compare equal
// only to objects with the same keys in the same order.
inline nlohmann::ordered_json value_of(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    auto answer = call(name, args);
    EXPECT_TRUE(answer.ok()) << name << " failed: " << (answer.ok() ? "" : answer.error());
    return answer.ok() ? answer.value() : nlohmann::ordered_json();
}

// The answer's error; a successful call fails the test.
inline std::string error_of(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
    auto answer = call(name, args);
    EXPECT_FALSE(answer.ok()) << name << " answered " << (answer.ok() ? answer.value().dump() : "");
    return answer.ok() ? std::string() : answer.error();
}

inline std::filesystem::path config_file(const std::filesystem::path& home) {
    return home / ".config/orvane/config.toml";
}

// Writes the user's config.toml: the local server at `base_url` and whatever `extra` adds
// (tables such as [ane] or [online]).
inline void write_config(const std::filesystem::path& home, const std::string& base_url,
                         const std::string& extra = "[ane]\nenabled = false\n", const std::string& model = "m-config") {
    std::filesystem::create_directories(config_file(home).parent_path());
    std::ofstream(config_file(home)) << "base_url = \"" << base_url << "\"\napi_key = \"k\"\nmodel = \"" << model
                                     << "\"\n\n[targets]\nen = \"English\"\n\n"
                                     << extra;
}

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace command_support
