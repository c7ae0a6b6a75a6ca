#pragma once
// Reading the environment as text.

#include <optional>
#include <string>

namespace util {

// The value of an environment variable when it is set and valid UTF-8 (possibly empty).
std::optional<std::string> env_text(const char* name);

// The value of HOME, or "/tmp" when HOME is unset, empty or not valid UTF-8: an empty HOME
// would put files wherever the process happens to run.
std::string home_or_tmp();

}  // namespace util
