#pragma once
// Keeps the running bundle's folder named "Orvane {version}.app", moves older copies of the same
// application beside it to the desktop's Trash, and repoints the user's desktop entries (the
// launchers) at the new path.
//
// A bundle here is a folder named "*.app" holding Contents/Info.plist, with the executable in
// Contents/MacOS/. An executable anywhere else (a build folder, an installed binary) has no bundle,
// and versioning leaves everything as it is.
//
// Runs on the main thread before anything else exists; nothing in it can stop the program: every
// failure is handed to `log` and start-up goes on.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace startup {

using Log = std::function<void(const std::string& message)>;

struct VersioningInput {
    // The running executable; nothing when its path cannot be determined.
    std::optional<std::filesystem::path> executable;
    // OV_NO_RENAME is set (to anything, even empty).
    bool no_rename = false;
    // HOME; nothing when unset, empty or not valid text. Its .Trash folder takes older copies
    // that the desktop's Trash refuses.
    std::optional<std::string> home;
    // The folder of the user's desktop entries: $XDG_DATA_HOME/applications, by default
    // ~/.local/share/applications; nothing without either variable.
    std::optional<std::filesystem::path> applications;
    // Appended to the name of each copy moved to the Trash.
    std::int64_t pid = 0;
    std::string version;
};

struct VersioningOutcome {
    // The bundle was renamed: the caller relaunches `relaunch_executable` and returns.
    bool renamed = false;
    std::filesystem::path relaunch_executable;
};

// The bundle folder that holds `executable` as Contents/MacOS/{name}, or nothing.
std::optional<std::filesystem::path> bundle_of(const std::filesystem::path& executable);

// "Orvane {version}.app".
std::string versioned_bundle_name(const std::string& version);

// The environment and process facts versioning needs, read from this process.
VersioningInput versioning_input_from_process(const std::string& version);

VersioningOutcome keep_versioned_name(const VersioningInput& input, const Log& log);

}  // namespace startup
