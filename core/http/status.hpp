#pragma once
// Standard reason phrases of HTTP status codes.

#include <string>
#include <string_view>

namespace http {

// "Internal Server Error" for 500; empty for a code without a registered phrase.
std::string_view reason_phrase(int status);

// The number, a blank and the reason phrase ("500 Internal Server Error"); the number alone
// when there is no phrase.
std::string status_text(int status);

}  // namespace http
