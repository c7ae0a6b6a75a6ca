#pragma once
// window.json: the main window's last frame, kept between runs in the application's
// configuration folder. Every failure here is silent: the caller falls back to a default.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "winpos/geometry.hpp"

namespace winpos {

// The application's configuration folder: $XDG_CONFIG_HOME (when set to an absolute path) or
// $HOME/.config, joined with the application identifier. None without either variable.
std::optional<std::filesystem::path> config_folder();

// window.json in the configuration folder; none when that folder cannot be determined.
std::optional<std::filesystem::path> file();

// {"x":X,"y":Y,"w":W,"h":H}, no spaces, numbers in their shortest form.
std::string frame_json(const Frame& frame);

// A frame only when the text is a JSON object whose "x", "y", "w" and "h" are all numbers.
std::optional<Frame> parse_frame_json(std::string_view text);

// The saved frame at `path`; none when the file is missing, unreadable or incomplete.
std::optional<Frame> read_frame(const std::filesystem::path& path);

// Creates the folder with its missing parents and replaces the file; errors are ignored.
void write_frame(const std::filesystem::path& path, const Frame& frame);

}  // namespace winpos
