#pragma once
// Opening the desktop's settings page for a permission the application misses. The page asks
// for it by the names of the three permissions ("accessibility", "screen", "input"); on this
// system only GNOME's accessibility page corresponds to one of them.

#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace platform {

// The settings command for `pane`, given where GNOME Settings is installed ("" when it is
// not). Errors: "unknown pane" for anything but the three names (exact case); "no settings
// page for {permission} on this desktop" when nothing here matches it.
util::Result<std::vector<std::string>, std::string> privacy_settings_command(std::string_view pane,
                                                                             const std::string& control_center);

// Opens the settings page for `pane` and returns without waiting for it. Errors as above, or
// the system's error text when the settings program cannot be started.
util::Result<void, std::string> open_privacy_pane(std::string_view pane);

}  // namespace platform
