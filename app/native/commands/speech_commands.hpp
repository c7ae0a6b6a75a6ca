#pragma once
// Transcription, dictation and speech output, as the page calls them (their file choosers are
// among the others in pick_commands.hpp).

#include <cstdint>
#include <optional>
#include <string>

#include "commands/call.hpp"

namespace commands {

// The transcript of an audio or video file (scripts/transcribe.py through the runner, progress
// as "audio-progress"); `timeoutSecs` bounds it when given.
void transcribe_cmd(Call call, std::string path, std::optional<std::string> lang,
                    std::optional<std::uint64_t> timeout_secs);
// The speech models' state as scripts/asr_models.py reports it.
void asr_models_cmd(Call call);
// Dictation: null once recording runs; the recording's path after the stop.
void mic_start_cmd(Call call);
void mic_stop_cmd(Call call);
// Reads `text` aloud and answers the voice's label ("" when nothing was spoken).
void speak_cmd(Call call, std::string text, std::string lang, std::string engine, std::optional<std::string> voice_ref);

}  // namespace commands
