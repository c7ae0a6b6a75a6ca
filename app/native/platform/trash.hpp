#pragma once
// The desktop's Trash: the freedesktop Trash through GIO, so the file manager lists what was
// moved there, knows where it came from, and can put it back or empty it.

#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace platform {

// Moves the file or folder at `path` to the Trash of the user (or of the volume it lies on).
// GIO reads HOME and XDG_DATA_HOME once per process. Errors: GIO's message.
util::Result<void, std::string> move_to_desktop_trash(const std::filesystem::path& path);

}  // namespace platform
