#pragma once
// `ov-ane tts CODE PATH`: the text on standard input spoken by espeak-ng into an AAC file.

#include <string>
#include <vector>

namespace ov_ane {

// Prints {"path", "voice", "personal"} and answers 0, or names the reason on standard error
// (its last line) and answers non-zero. PATH must not exist yet.
int tts(const std::vector<std::string>& args);

}  // namespace ov_ane
