#pragma once
// The home folder as the application's files use it.

#include <string>

namespace settings {

// The value of HOME, or "/tmp" when HOME is unset, empty or not valid UTF-8.
std::string home_or_tmp();

}  // namespace settings
