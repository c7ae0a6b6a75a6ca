#pragma once
// One espeak-ng speaking a text into one ffmpeg encoding AAC, the voice's WAV flowing between
// them through a pipe; several may run at once, each on a thread of its own.

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "audio_file.hpp"
#include "voices.hpp"

namespace ov_ane {

// The children of pipelines that run side by side, so that the first failure stops the rest
// rather than let them speak on for nothing. Any thread.
class Crew {
public:
    // Records a child just started; one started after a failure is stopped at once.
    void enlist(pid_t pid);
    // Waits for the child and reaps it (as process::wait_status), after dropping it from the
    // record while it cannot yet have been replaced by another process with its pid.
    util::Result<int, std::string> wait(pid_t pid);
    // Keeps the first reason given and stops every child still running.
    void fail(const std::string& why);
    // The first reason given, when any.
    std::optional<std::string> failure();

private:
    std::mutex mutex_;
    std::set<pid_t> running_;
    std::optional<std::string> failure_;
};

// Speaks `text` with `voice` into `out` (an open file, written from its start) in `container`.
// Answers nothing, or why it failed ("espeak-ng failed: {its words}", "ffmpeg failed: …");
// every child it started has ended by then.
std::optional<std::string> speak_into(std::string_view text, const Voice& voice, int out, Container container,
                                      Crew& crew);

// Copies the ADTS stream in `adts` (an open file, read from where it stands) into an MPEG-4
// audio file in `out` without encoding it again. Answers nothing, or why it failed.
std::optional<std::string> copy_into_m4a(int adts, int out);

}  // namespace ov_ane
