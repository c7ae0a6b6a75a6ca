#pragma once
// Transcription by scripts/transcribe.py, the speech models' status from scripts/asr_models.py,
// and the background fetch of missing models at launch. All block: call them on the blocking
// pool (the fetch only starts the script).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "util/result.hpp"

namespace speech {

// Runs transcribe.py on `path` ("--lang" and `lang` follow unless it is absent, empty or exactly
// "auto"), its error-stream lines sent as "audio-progress"; answers the transcript or the
// runner's error. `timeout_secs` bounds the run when given.
util::Result<std::string, std::string> transcribe(const std::string& path, const std::optional<std::string>& lang,
                                                  std::optional<std::uint64_t> timeout_secs);

// What asr_models.py --status prints, parsed. Errors: "could not check the speech models: {}"
// (it could not run, or gave no answer within `limit`), "unexpected reply from asr_models.py: {}".
util::Result<nlohmann::ordered_json, std::string> asr_models(std::chrono::milliseconds limit = std::chrono::seconds(30));

// Starts asr_models.py --fetch and leaves it running (output discarded, reaped when it ends);
// a start failure goes unnoticed.
void speech_prefetch();

}  // namespace speech
