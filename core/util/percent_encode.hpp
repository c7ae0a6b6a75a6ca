#pragma once
// Escaping text for one value of a URL query, or one segment of its path.

#include <string>
#include <string_view>

namespace util {

// Every UTF-8 byte except the ASCII letters, digits and "-", ".", "_", "~" becomes "%" and two
// upper-case hexadecimal digits: "/" -> "%2F", a space -> "%20", "é" -> "%C3%A9".
std::string percent_encode(std::string_view text);

}  // namespace util
