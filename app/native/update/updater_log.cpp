#include "update/updater_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "process/process.hpp"
#include "util/text.hpp"

namespace update {

LastLine UPD_LAST;

std::string LastLine::get() const {
    std::lock_guard lock(mutex_);
    return line_;
}

void LastLine::set(std::string line) {
    std::lock_guard lock(mutex_);
    line_ = std::move(line);
}

namespace {

// The local date and time as /bin/date prints it; empty when it cannot be run.
std::string stamp() {
    auto ran = process::run(process::Command{"/bin/date", {"+%Y-%m-%d %H:%M:%S"}, std::nullopt});
    if (!ran) return {};
    return std::string(util::trim(util::utf8_lenient(ran->out)));
}

}  // namespace

void upd_log(const std::string& message) {
    const std::string line = stamp() + " - " + message;
    UPD_LAST.set(line);

    const char* home = std::getenv("HOME");
    const std::filesystem::path folder = std::string(home == nullptr ? "" : home) + "/Library/Logs/Orvane";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    const std::string file = (folder / "updater.log").string();
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    const std::string text = line + "\n";
    // One write call, so lines of overlapping callers do not interleave inside a line.
    [[maybe_unused]] ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

}  // namespace update
