#pragma once
// The frame log: where the test hook reports the main window's frame and state, one line per
// "frame" command, so that a test driving the window from outside can see the effect.

#include <filesystem>
#include <string>
#include <string_view>

#include "winpos/geometry.hpp"

namespace winpos {

// "x y w h visible focused" and a line end; numbers as in window.json, booleans as true/false.
std::string frame_log_line(const Frame& frame, bool visible, bool focused);

// Appends to the log, creating it (mode 0666 before the umask) when missing. An empty or
// unopenable path writes nothing.
void append_frame_log(const std::filesystem::path& path, std::string_view line);

}  // namespace winpos
