#pragma once
// Points Dock items that still name an old bundle path at the bundle's new path.
//
// The work is done by a small Python script run with the interpreter inside the new bundle.
// When OV_UPDATE_TEST_DOCK_PLIST names a property-list file, the script edits that file (atomic
// replace) instead of the Dock's preferences and never calls `defaults` or `killall`.

#include <filesystem>
#include <string_view>
#include <vector>

#include "startup/bundle_versioning.hpp"

namespace startup {

// The script's text; arguments: the new path, then the old paths. Prints the number of items changed.
std::string_view dock_script();

// Runs the script and logs its outcome; waits for it.
void repoint_dock(const std::filesystem::path& new_path, const std::vector<std::filesystem::path>& old_paths,
                  const Log& log);

}  // namespace startup
