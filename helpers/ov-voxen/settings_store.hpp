#pragma once
// The Voxen tab's settings in DIR/settings.json: read once at start, replaced whole and
// atomically (a temporary owner-only file in the same folder, then a rename). Any thread.

#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace voxen_server {

class SettingsStore {
public:
    // Reads DIR/settings.json; anything but a JSON object there counts as {}.
    explicit SettingsStore(std::string folder);

    nlohmann::ordered_json get() const;

    // Stores `settings`; the system's error text when the file could not be written (then
    // nothing has changed).
    std::optional<std::string> put(const nlohmann::ordered_json& settings);

    // Held while the file is being replaced: taking it before the process ends means no write
    // is cut off halfway.
    std::mutex& lock() const { return mutex_; }

private:
    std::string folder_;
    std::string path_;
    mutable std::mutex mutex_;
    nlohmann::ordered_json settings_;
};

// Creates DIR (owner-only, with missing parents) and checks that a file can be made in it; the
// system's error text when not.
std::optional<std::string> prepare_data_folder(const std::string& folder);

}  // namespace voxen_server
