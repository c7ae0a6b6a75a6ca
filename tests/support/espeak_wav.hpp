#pragma once
// What espeak-ng alone makes of a text given as the on-device helper gives it: on standard
// input, with the helper's voice for English, its WAV written to a new file.

#include <fcntl.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "process/process.hpp"

namespace support {

// True when espeak-ng spoke all of `text` into `wav`, which must not exist yet.
inline bool espeak_wav(const std::string& text, const std::filesystem::path& wav) {
    auto file = process::Fd(::open(wav.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.open()) return false;
    process::SpawnOptions options;
    options.argv = {"espeak-ng", "-b", "1", "-v", "en-us", "--stdout"};
    options.in = process::Stdio::pipe;
    options.out = process::Stdio::fd;
    options.out_fd = file.get();
    auto started = process::spawn(options);
    if (!started) return false;
    process::exchange(*started, text, {}, {});
    auto status = process::wait_status(started->pid);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

}  // namespace support
