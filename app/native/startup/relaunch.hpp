#pragma once
// Starts the renamed bundle again once this process has ended.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "util/result.hpp"

namespace startup {

// `/bin/sh -c 'sleep 1; exec "$0"' {executable}`: the path travels as the shell's $0, never as
// part of the script, so no character in it can change what the shell runs.
std::vector<std::string> relaunch_command(const std::filesystem::path& executable);

// Spawns the relaunch command without waiting for it; the child's id, or the system's error text.
util::Result<pid_t, std::string> relaunch(const std::filesystem::path& executable);

}  // namespace startup
