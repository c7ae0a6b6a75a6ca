#pragma once
// relay.json, where the server's relay client tells its state and its pid; read here for the
// page. The server cannot rewrite the file when it is killed outright, so a state is believed
// only while the server that wrote it still runs.

#include <filesystem>

#include <nlohmann/json.hpp>

namespace compat {

// relay.json beside settings.json (always an absolute path).
std::filesystem::path relay_file_path();

// The file's object (missing, unreadable, not JSON or not an object: {}) with "enabled" set to
// `enabled`, replacing whatever the file said. When the server whose "pid" the file names no
// longer runs as ours (or no pid is named), "state" is "stopped" and "public_base" is left out,
// so a killed server is never reported online. Never fails.
nlohmann::ordered_json relay_status(bool enabled);

// Rewrites the file as {"state": "stopped"} (mode 0600) when it names a state other than
// "stopped" and the server that wrote it no longer runs. Failures are ignored.
void settle_relay_file();

}  // namespace compat
