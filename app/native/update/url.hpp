#pragma once
// Absolute URLs as libcurl's URL interface reads them.

#include <string>
#include <string_view>

#include "util/result.hpp"

namespace update {

struct Url {
    // The URL as the parser writes it back.
    std::string text;
    // Lower case ("https").
    std::string scheme;
};

// The error is the parser's own message ("Bad scheme", "Port number was not a decimal number…").
util::Result<Url, std::string> parse_absolute_url(std::string_view text);

// True for http and https, the only schemes updates travel over.
bool is_web_scheme(const Url& url);

}  // namespace update
