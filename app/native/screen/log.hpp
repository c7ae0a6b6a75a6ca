#pragma once
// The screen worker's own log: Library/Logs/Orvane/screen.log under HOME, one line per event,
// "{microseconds} {message}". Writing never fails the caller: without HOME, or when the folder or
// file cannot be written, the line is lost.

#include <cstdint>
#include <string>

namespace screen {

void log(std::uint64_t at, const std::string& message);

}  // namespace screen
