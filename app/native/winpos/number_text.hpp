#pragma once
// Numbers as window.json and the frame log write them.

#include <string>

namespace winpos {

// The shortest plain decimal text that reads back to the same double: 120 (not 120.0 or
// 1.2e+02), 35.5, -0.25.
std::string number_text(double value);

}  // namespace winpos
