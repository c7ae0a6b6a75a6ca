#include "settings/home.hpp"

#include <cstdlib>
#include <string_view>

#include "util/text.hpp"

namespace settings {

std::string home_or_tmp() {
    const char* home = std::getenv("HOME");
    // An empty HOME would put the files beside whatever folder the process started in.
    if (home == nullptr || *home == '\0') return "/tmp";
    std::string_view value(home);
    // Lenient decoding changes exactly the texts that are not valid UTF-8.
    if (util::utf8_lenient(value) != value) return "/tmp";
    return std::string(value);
}

}  // namespace settings
