#pragma once
// relay.json, where the server's relay client tells its state; read here for the page.

#include <filesystem>

#include <nlohmann/json.hpp>

namespace compat {

// relay.json beside settings.json (always an absolute path).
std::filesystem::path relay_file_path();

// The file's object (missing, unreadable, not JSON or not an object: {}) with "enabled" set to
// `enabled`, replacing whatever the file said. Never fails.
nlohmann::ordered_json relay_status(bool enabled);

}  // namespace compat
