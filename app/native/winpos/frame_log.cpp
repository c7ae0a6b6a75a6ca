#include "winpos/frame_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "winpos/number_text.hpp"

namespace winpos {

std::string frame_log_line(const Frame& frame, bool visible, bool focused) {
    return number_text(frame.x) + " " + number_text(frame.y) + " " + number_text(frame.w) + " " +
           number_text(frame.h) + " " + (visible ? "true" : "false") + " " +
           (focused ? "true" : "false") + "\n";
}

void append_frame_log(const std::filesystem::path& path, std::string_view line) {
    if (path.empty()) return;
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    // One write call: a reader polling the log never sees half a line from a short file.
    [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace winpos
