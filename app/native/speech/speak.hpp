#pragma once
// Reading text aloud: the system voice (the on-device helper's "tts", then played) or the
// Advanced voice engine (tts.sh, which plays its own audio). Blocks until the speech has been
// played: call it on the blocking pool. Several calls may run at once.

#include <filesystem>
#include <optional>
#include <string>

#include "util/result.hpp"

namespace speech {

// The voice's label ("your Personal Voice", the voice's name, "System voice", the engine's own
// label), "" when nothing was spoken; or the reason it failed. Control characters other than
// line breaks and tabs are spoken as spaces; `text` blank after that: "" at once.
util::Result<std::string, std::string> speak(const std::string& text, const std::string& lang,
                                             const std::string& engine, const std::optional<std::string>& voice_ref);

// tts.sh: under OV_TTS_ROOT (as tts/tts.sh, then tts.sh) when it is set and not blank, else
// under the resource root as tts/tts.sh; the first regular file wins.
std::optional<std::filesystem::path> tts_helper();

}  // namespace speech
