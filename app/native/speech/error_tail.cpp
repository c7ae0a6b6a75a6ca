/*
 * A detached thread reads the stream to its end while text() waits for that end on a condition
 * variable.
 */
#include "speech/error_tail.hpp"

#include <unistd.h>

#include <cerrno>
#include <thread>

namespace speech {

std::shared_ptr<ErrorTail> ErrorTail::drain(process::Fd fd) {
    auto tail = std::make_shared<ErrorTail>();
    // The thread shares ownership of the tail, so a caller may drop its pointer while the stream
    // is still open.
    std::thread([tail, fd = std::move(fd)] {
        char chunk[8192];
        while (true) {
            ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            std::lock_guard lock(tail->mutex_);
            tail->kept_.append(chunk, static_cast<std::size_t>(got));
            // Drops the oldest bytes: with 65536 kept and 100 more read, the first 100 go.
            if (tail->kept_.size() > kKept) tail->kept_.erase(0, tail->kept_.size() - kKept);
        }
        {
            std::lock_guard lock(tail->mutex_);
            tail->ended_ = true;
        }
        tail->ended_cv_.notify_all();
    }).detach();
    return tail;
}

std::string ErrorTail::text() {
    std::unique_lock lock(mutex_);
    ended_cv_.wait(lock, [this] { return ended_; });
    return kept_;
}

}  // namespace speech
