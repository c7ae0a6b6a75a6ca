#pragma once
// The audio files the helper writes: created here, exclusively, and encoded by ffmpeg.
//
// The helper makes the file itself and hands ffmpeg the open file as its standard output
// ("file:/dev/fd/1"), so an existing file or a link at the path is never replaced or followed.

#include <sys/types.h>

#include <string>
#include <vector>

#include "process/spawn.hpp"
#include "util/result.hpp"

namespace ov_ane {

// A new file at `path` with `mode`; fails "cannot create {path}: {reason}" when anything is
// there already (a link included) or it cannot be made.
util::Result<process::Fd, std::string> create_exclusive(const std::string& path, mode_t mode);

// How hard the AAC encoder works for its quality.
enum class Coder {
    // ffmpeg's default, which keeps pace with a microphone many times over.
    standard,
    // About seven times faster, for hours of speech rendered at once; the difference is not
    // heard in a synthetic voice.
    fast,
};

// What holds the AAC frames ffmpeg writes.
enum class Container {
    // An MPEG-4 audio file, the .m4a people play.
    m4a,
    // Bare frames, each with a header of its own (ADTS): such streams joined end to end are
    // again one stream, which ffmpeg copies into an .m4a file without encoding it again.
    adts,
};

// ffmpeg's arguments (after the program name) that read `input` (its own input options, such
// as "-f", "wav") from standard input and write AAC in `container` to standard output.
std::vector<std::string> aac_encoder_args(const std::vector<std::string>& input, Coder coder = Coder::standard,
                                          Container container = Container::m4a);

// ffmpeg's arguments that copy the ADTS stream on standard input into an MPEG-4 audio file on
// standard output, as it is.
std::vector<std::string> adts_to_m4a_args();

// Prints "ov-ane: {message}" on standard error and answers 1.
int fail(const std::string& message);

}  // namespace ov_ane
