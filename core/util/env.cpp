/*
 * Reads environment variables as text; a value that is not valid UTF-8 counts as unset, so
 * home_or_tmp falls back then too.
 */
#include "util/env.hpp"

#include <cstdlib>

#include "util/text.hpp"

namespace util {

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::string home_or_tmp() {
    auto home = env_text("HOME");
    return home && !home->empty() ? *home : "/tmp";
}

}  // namespace util
