#pragma once
// `ov-ane mic PATH`: records the microphone (16 kHz mono) into a new AAC file at PATH.
//
// Standard output: "recording" once samples flow, then "L {level}" for every 50 ms of sound,
// the level being the RMS in dBFS mapped from -60 dB -> 0 to 0 dB -> 1 (silence 0). SIGINT
// stops the recorder and finishes the file: exit 0. A closed standard output ends the
// recording too (the one who listened is gone). When it cannot record, the reason follows
// "ov-ane: " on standard error and it exits non-zero before printing anything.

#include <string>
#include <vector>

namespace ov_ane {

int mic(const std::vector<std::string>& args);

// The level of one block of signed 16-bit samples, 0..1.
double level_of(const short* samples, std::size_t count);

}  // namespace ov_ane
