#pragma once
// A helper process started the way every helper script is started: from an argument list
// (never through a shell), with the inherited environment plus helper_env() (PATH is
// script_path_env()), in a new process group of its own (group id = its pid) so that everything
// it starts can be stopped together, and with its standard output and error read back.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace runner {

struct ScriptCommand {
    // Run as it is when it holds a "/", else looked up in the PATH the child gets.
    std::string program;
    std::vector<std::string> args;
    // True: the child shares this process's standard input. False: it reads an empty stream.
    bool inherit_stdin = false;
};

struct ScriptOutcome {
    // The status as waitpid reported it.
    int wait_status = 0;
    std::string out;  // standard output, bytes as written
};

// Called once per line of the child's standard error, without its line feed, decoded
// leniently (invalid UTF-8 replaced by U+FFFD), in the order written.
using LineSink = std::function<void(const std::string& line)>;

// Called with the child's pid right after it has started.
using StartedSink = std::function<void(pid_t pid)>;

// Called once the child has ended, before it is reaped: until this returns, its pid still
// names it and nothing it started can have been mistaken for another's.
using EndedSink = std::function<void()>;

struct ChildFailure {
    // True: it could not be started; false: it could not be waited for.
    bool launch = true;
    // The system's error text ("No such file or directory").
    std::string reason;
};

// Starts the command, passes each line of its error stream to `on_line` while it gathers its
// standard output, and waits for it to end (no time limit of its own).
util::Result<ScriptOutcome, ChildFailure> run_script_child(const ScriptCommand& command, const LineSink& on_line,
                                                          const StartedSink& on_started = {},
                                                          const EndedSink& on_ended = {});

// The system's usual wording of a wait status: "exit status: 1", "signal: 9 (SIGKILL)".
std::string exit_status_text(int wait_status);

}  // namespace runner
