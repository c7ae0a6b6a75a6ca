/*
 * Appends one line to a file that each call opens and closes again, so callers share no descriptor
 * and need no lock.
 */
#include "screen/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "util/env.hpp"

namespace screen {

void log(std::uint64_t at, const std::string& message) {
    auto home = util::env_text("HOME");
    if (!home) return;
    std::filesystem::path folder = std::filesystem::path(*home) / "Library/Logs/Orvane";
    std::error_code ec;
    // The error is dropped because a missing folder makes the open below fail.
    std::filesystem::create_directories(folder, ec);
    int fd = ::open((folder / "screen.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    std::string line = std::to_string(at) + " " + message + "\n";
    // One write per line, so that lines never interleave.
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace screen
