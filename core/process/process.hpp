#pragma once
// Running a child to its end, built on spawn (process/spawn.hpp).
//
// `run` feeds the child's standard input while it reads the child's standard output and
// error, all at once, so a child that writes much before it has read its input cannot block
// either side; `exchange` is that loop for a child started some other way. Any thread may call
// them, several at once.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "process/spawn.hpp"
#include "util/result.hpp"

namespace process {

// More output than any real helper writes on one stream (a reply, a file's text): a child that
// passes it is stopped rather than allowed to fill this process's memory.
inline constexpr std::size_t kOutputLimit = 32 * 1024 * 1024;

struct Command {
    // A path is run as it is; a bare name (no "/") is looked up in PATH.
    std::filesystem::path program;
    // Arguments after the program name.
    std::vector<std::string> args;
    // Written whole to standard input, which is then closed. Nothing: the child reads an empty stream.
    std::optional<std::string> input;
    // Set in the child's environment on top of this process's.
    std::vector<std::pair<std::string, std::string>> env{};
    // Once this much time has passed the child is killed with everything it started
    // (process_tree.hpp) and run fails with "no answer after {whole seconds} s, stopped".
    // Nothing: no time limit.
    std::optional<std::chrono::milliseconds> time_limit{};
    // More bytes than this on either output stream: the child is killed as above and run fails
    // with "stopped: its output passed {MiB} MiB".
    std::size_t output_limit = kOutputLimit;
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
};

// Starts the command in a process group of its own, feeds it, collects both output streams and
// waits for it to end, within the command's limits. Fails with the system's error text when it
// cannot be started ("No such file or directory"), fed or waited for, and with the messages
// above when a limit is passed. The child inherits the environment (plus `env`) and the
// working folder, gets no other open file of this process and default signal handling.
util::Result<Output, std::string> run(const Command& command);

// Takes what arrives on one of the child's output streams, chunk by chunk as it is read.
using Sink = std::function<void(std::string_view bytes)>;

struct Limits {
    // When passed, the child (with everything it started when it leads a group) is killed and
    // the exchange ends.
    std::optional<std::chrono::steady_clock::time_point> deadline{};
    // Bytes allowed on each output stream; one more kills the child as above.
    std::size_t output_limit = kOutputLimit;
};

struct Exchanged {
    // False when the child closed its standard input before it had taken all of the input.
    bool input_taken = true;
    // The system's error text of the first read, write or poll that failed; empty when none did.
    std::string failure;
    // A limit was passed and the child was killed.
    bool timed_out = false;
    bool overflowed = false;
};

// Writes `input` to child.in (when open; closed once all is written) while it passes what
// arrives on child.out and child.err (those open) to the sinks, until every stream has ended
// or a poll fails or a limit is passed; all three are closed then. The child is not waited for.
// A child that stops reading early never raises SIGPIPE in this process.
Exchanged exchange(Child& child, std::string_view input, const Sink& on_out, const Sink& on_err,
                   const Limits& limits = {});

}  // namespace process
