#pragma once
// The overlay processes: scripts/screen_translate.py started with "--wait", reading one request
// line on standard input. Each runs in a process group of its own, so that stopping it also stops
// what it started (the area selector holds the pointer).

#include <optional>
#include <string>

#include "process/spawn.hpp"

namespace screen {

// Starts an overlay: python() with "{ov_root}/scripts/screen_translate.py" and "--wait", PATH set
// to script_path_env(), standard input a pipe, output and error shared with the application.
// Logs "process spawned pid={}" or "overlay spawn failed: {reason}".
std::optional<process::Child> spawn_overlay();

// Writes the whole line to the overlay's input and gives the overlay back. A failed write (the
// overlay has ended) logs "overlay request failed pid={}", stops and reaps it, and gives nothing.
std::optional<process::Child> send_request(process::Child child, const std::string& line);

// Kills the overlay's process group and reaps it; errors ignored.
void stop_overlay(process::Child& child);

}  // namespace screen
