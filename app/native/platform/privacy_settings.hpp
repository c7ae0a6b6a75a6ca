#pragma once
// Opening the desktop's settings page for a permission the application misses. The page asks
// for it by the names of the three permissions ("accessibility", "screen", "input"). Here the
// key listener and the screen-area tools (slop and maim) need an X server, which no settings
// page grants: for those two the desktop's keyboard settings open where GNOME Settings or
// KDE's System Settings is installed, and elsewhere the error says what to do.

#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace platform {

// The settings programs found on this desktop; "" for one that is not installed.
struct SettingsPrograms {
    std::string gnome_control_center;
    std::string systemsettings;
};

// The settings command for `pane`. Errors: "unknown pane" for anything but the three names
// (exact case); for "input" and "screen" without a settings program, a sentence telling the
// user to log in to an X11 session or enable XWayland; for "accessibility" without GNOME
// Settings, "no settings page for accessibility on this desktop".
util::Result<std::vector<std::string>, std::string> privacy_settings_command(std::string_view pane,
                                                                             const SettingsPrograms& programs);

// The settings programs installed at their Debian paths.
SettingsPrograms installed_settings_programs();

// Opens the settings page for `pane` and returns without waiting for it. Errors as above, or
// the system's error text when the settings program cannot be started.
util::Result<void, std::string> open_privacy_pane(std::string_view pane);

}  // namespace platform
