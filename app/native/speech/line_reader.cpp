/*
 * Hands out buffered lines first and reads more only when the buffer holds no line feed. Bytes
 * after a line stay for the next call, also when that call times out.
 */
#include "speech/line_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace speech {

LineReader::Status LineReader::read_line(std::string& line,
                                         std::optional<std::chrono::steady_clock::time_point> deadline) {
    constexpr std::size_t kChunk = 8192;
    while (true) {
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return Status::line;
        }
        if (ended_ || !fd_.open()) {
            // An unfinished last line is still handed out: "a\nb" gives "a", then "b", then `end`.
            if (buffer_.empty()) return Status::end;
            line = std::move(buffer_);
            buffer_.clear();
            return Status::line;
        }
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            pollfd fds{fd_.get(), POLLIN, 0};
            // A deadline already past gives 0, which only looks for waiting bytes; a negative
            // timeout would make poll wait without limit.
            int ready = ::poll(&fds, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return Status::timed_out;
        }
        char chunk[kChunk];
        ssize_t got = ::read(fd_.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // An error counts as the end, and the loop goes round once more to hand out what is
            // buffered.
            ended_ = true;
            continue;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace speech
