#pragma once
// Lines read from a pipe through a buffer of 8 KiB, with an optional deadline.

#include <chrono>
#include <optional>
#include <string>

#include "process/spawn.hpp"

namespace speech {

class LineReader {
public:
    explicit LineReader(process::Fd fd) : fd_(std::move(fd)) {}

    enum class Status { line, end, timed_out };

    // The next line, without its line feed (the last one may lack it). `end` at the end of the
    // stream or at a read error; `timed_out` when the deadline passes first.
    Status read_line(std::string& line,
                     std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

    void close() { fd_.close(); }

private:
    process::Fd fd_;
    std::string buffer_;
    bool ended_ = false;
};

}  // namespace speech
