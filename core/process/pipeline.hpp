#pragma once
// Running programs as a pipeline, each one's standard output joined to the next one's input,
// as a shell's "a | b" does but started from argument lists. Any thread may call it, several
// at once.

#include <string>
#include <string_view>
#include <vector>

#include "process/process.hpp"
#include "util/result.hpp"

namespace process {

struct Stage {
    // A path is run as it is; a bare name (no "/") is looked up in PATH.
    std::string program;
    std::vector<std::string> args;
};

struct PipelineOutput {
    // One status per stage, in order.
    std::vector<ExitStatus> statuses;
    std::string out;  // the last stage's standard output
    std::string err;  // every stage's standard error, in the order it arrived
    // False when the first stage closed its input before it had taken all of it.
    bool input_taken = true;
};

// Starts every stage, feeds `input` to the first while it collects the last one's output and
// everyone's error output, and waits for all of them. The stages stay in this process's
// process group, so whoever stops this process's group stops them too. Fails with the system's
// error text when a stage cannot be started (those already started are killed and waited
// for), and with "stopped: its output passed {MiB} MiB" past kOutputLimit on either stream.
util::Result<PipelineOutput, std::string> run_pipeline(const std::vector<Stage>& stages, std::string_view input);

}  // namespace process
