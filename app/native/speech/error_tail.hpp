#pragma once
// Drains a child's error stream on a thread of its own for as long as the child writes it,
// keeping the last 64 KiB: a child that writes many warnings never stalls on a full pipe.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "process/spawn.hpp"

namespace speech {

class ErrorTail {
public:
    static constexpr std::size_t kKept = 64 * 1024;

    // Starts draining `fd`; may throw std::system_error when no thread can be started.
    static std::shared_ptr<ErrorTail> drain(process::Fd fd);

    // Waits until the stream has ended, then answers what was kept (bytes as written).
    std::string text();

private:
    std::mutex mutex_;
    std::condition_variable ended_cv_;
    std::string kept_;
    bool ended_ = false;
};

}  // namespace speech
