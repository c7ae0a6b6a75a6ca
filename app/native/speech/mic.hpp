#pragma once
// Dictation: the on-device helper records the microphone into a file while its level lines
// reach the page as "mic-level" events.
//
// One recording at a time, held in a process-wide slot (`MIC`) that a start and a stop keep
// locked from beginning to end. Both block: call them on the blocking pool.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace speech {

// How long a start waits for the helper's first line, and a stop for the helper to finish its
// file after the interrupt; then the helper's process group is killed.
struct MicLimits {
    std::chrono::milliseconds first_line{10000};
    std::chrono::milliseconds finish{5000};
};

// Starts the helper's "mic" into a new "ov-mic-{ms}.m4a" of the private folder and answers once
// it reports that recording runs. Errors: "the microphone is busy", "already recording",
// "the on-device speech helper is missing from this install", the system's error text when it
// cannot be started, the helper's reason (without its "ov-ane: " prefixes), or "the microphone
// could not start".
util::Result<void, std::string> mic_start(const MicLimits& limits = {});

// Interrupts the recording and answers the recording's path once the helper has finished it.
// Errors: "the microphone is busy", "not recording", the helper's error text, "dictation failed".
util::Result<std::string, std::string> mic_stop(const MicLimits& limits = {});

// The level of one line of the helper ("L 0.42"): only finite numbers, clamped to 0..1.
std::optional<float> parse_level(std::string_view line);

}  // namespace speech
