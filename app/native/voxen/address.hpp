#pragma once
// Where the Voxen server lives: its loopback port and address, its executable and its data
// folder under HOME. Any thread; each call reads afresh.

#include <cstdint>
#include <string>

#include "util/result.hpp"

namespace voxen {

inline constexpr std::uint16_t kPort = 8768;

// 8768, or the port the test switch OV_VOXEN_PORT names (which moves the probes, the page's
// address and the server's "--port" together).
std::uint16_t port_number();

// "http://127.0.0.1:{port}"
std::string base_url();

// runner::ov_root() + "/ov-voxen" when the resource root holds an entry of that name that is not
// a folder; otherwise "ov-voxen" beside the running executable (build/bin, Contents/MacOS).
std::string executable_path();

// HOME + "/Library/Application Support/Orvane/voxen". HOME must be set, valid text and an
// absolute path; otherwise "no HOME: " and "not set", "not valid text" or "not an absolute
// path" (an unusable HOME would name a folder at the root or wherever the process runs).
// Touches no file.
util::Result<std::string, std::string> data_folder();

// Creates the data folder and its missing parents; the folder itself ends with mode 0700 (it
// holds the server's settings), also when it existed. Fails with "create {folder}: {reason}".
util::Result<void, std::string> make_data_folder(const std::string& folder);

}  // namespace voxen
