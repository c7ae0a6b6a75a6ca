#pragma once
// Running a child to its end, built on spawn (process/spawn.hpp).
//
// `run` feeds the child's standard input while it reads the child's standard output and
// error, all at once, so a child that writes much before it has read its input cannot block
// either side; `exchange` is that loop for a child started some other way. Any thread may call
// them, several at once.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/spawn.hpp"
#include "util/result.hpp"

namespace process {

struct Command {
    // A path is run as it is; a bare name (no "/") is looked up in PATH.
    std::filesystem::path program;
    // Arguments after the program name.
    std::vector<std::string> args;
    // Written whole to standard input, which is then closed. Nothing: the child reads an empty stream.
    std::optional<std::string> input;
};

struct ExitStatus {
    // Exactly one of the two is set.
    std::optional<int> code;    // the exit code of a child that ended by itself
    std::optional<int> signal;  // the signal that ended it

    bool success() const { return code && *code == 0; }
};

struct Output {
    ExitStatus status;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error, bytes as written
    // False when the child closed its standard input before it had taken all of `input`.
    bool input_taken = true;
    // True when the command's limit ended it.
    bool timed_out = false;
};

// Starts the command, feeds it, collects both output streams and waits for it to end; no
// time limit. Fails with the system's error text when it cannot be started ("No such file or
// directory"), fed or waited for. The child inherits the environment and the working folder,
// gets no other open file of this process and default signal handling.
// With a `limit`, the child leads a group of its own, and that whole group is killed (SIGKILL)
// once the time has passed; the output then says `timed_out`.
util::Result<Output, std::string> run(const Command& command,
                                      std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Takes what arrives on one of the child's output streams, chunk by chunk as it is read.
using Sink = std::function<void(std::string_view bytes)>;

struct Exchanged {
    // False when the child closed its standard input before it had taken all of the input.
    bool input_taken = true;
    // The system's error text of the first read, write or poll that failed; empty when none did.
    std::string failure;
};

// Writes `input` to child.in (when open; closed once all is written) while it passes what
// arrives on child.out and child.err (those open) to the sinks, until every stream has ended
// or a poll fails; all three are closed then. The child is not waited for. A child that stops
// reading early never raises SIGPIPE in this process.
Exchanged exchange(Child& child, std::string_view input, const Sink& on_out, const Sink& on_err);

}  // namespace process
