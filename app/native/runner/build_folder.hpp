#pragma once
// Whether the running executable is the one this build put in its own folder (a developer's
// run from build/bin), as opposed to an installed copy elsewhere. Paths that exist only at
// build time (the checkout's resources/, the build's bin/) are used only in the first case:
// on another machine they are missing or, worse, writable by someone else.

#include <filesystem>

namespace runner {

// The build's executable folder (where `ov`, `ov-ane` and the application are built).
std::filesystem::path build_tool_folder();

// The folder of the running executable (/proc/self/exe); empty when it cannot be read.
std::filesystem::path running_executable_folder();

// True when `executable_folder` is `build_folder` (both resolved; a missing one never matches).
bool same_folder(const std::filesystem::path& executable_folder, const std::filesystem::path& build_folder);

// True when the running executable lies in the build's executable folder. Any thread.
bool running_from_build_folder();

}  // namespace runner
