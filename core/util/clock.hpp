#pragma once
// Wall-clock time stamps as the files of the application name them.

#include <cstdint>

namespace util {

// Milliseconds since the Unix epoch; 0 when the clock is set earlier than the epoch.
std::uint64_t unix_millis();

}  // namespace util
