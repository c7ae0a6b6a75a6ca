#pragma once
// The folder for the application's own temporary files that hold the user's text or audio
// (recordings, text handed to a voice engine): readable by this user alone.

#include <filesystem>
#include <string>

#include "util/result.hpp"

namespace platform {

// $XDG_RUNTIME_DIR/orvane when the runtime folder is usable (an absolute folder of this user,
// closed to others), else one uniquely named folder made once per process in the system's
// temporary folder; either way a real folder (never a link) of this user with mode 0700.
// Fails with the reason when neither can be made. Any thread may call it.
util::Result<std::filesystem::path, std::string> private_folder();

}  // namespace platform
