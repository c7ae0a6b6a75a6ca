#pragma once
// Runs one helper script to its end and speaks its progress-line protocol:
// - each non-blank line of its standard error goes to the page at once as the named event
//   (a JSON string payload);
// - on success (exit status 0) the answer is the last non-blank line of its standard output,
//   trimmed (as a rule the path of the file it wrote);
// - on failure the answer is the last non-blank error line, else "{program} exited with {status}".
//
// Blocks the calling thread until the script and everything it started have closed their
// output streams and the script has ended: call it on the blocking pool. Several runs may go
// on at once; each has its own process group and watchdog (runner/watchdog.hpp). A script that
// is stopped ends with everything it started, wherever that went (process/process_tree.hpp).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace runner {

// Fractions of a second are kept for the wait and dropped in the time-out message.
using Timeout = std::chrono::duration<double>;

// `program` is normally python(); `args` start with the script path. With a time-out, the
// script is killed (SIGKILL) with everything it started once that time has passed since the start,
// and the run answers "no answer after {whole seconds} s, stopped. Try again, or pick the
// language." whatever the script did. Other errors: "failed to launch {program}: {reason}",
// "{program}: {reason}" (wait failed), "{program} produced no output path".
util::Result<std::string, std::string> run_script_streaming_timeout(const std::string& program,
                                                                    const std::vector<std::string>& args,
                                                                    const std::string& event,
                                                                    std::optional<Timeout> timeout);

// The same for a job the user started and watches: it runs for as long as it keeps writing
// progress lines. When `allowance` passes without one (counted from the start, then from each
// line), it is killed with everything it started and the run answers "stopped after {whole seconds
// since the start} s: no progress for {whole seconds of the allowance} s". Other errors as above.
util::Result<std::string, std::string> run_script_while_progressing(const std::string& program,
                                                                    const std::vector<std::string>& args,
                                                                    const std::string& event, Timeout allowance);

// Kills every script these two run now, with everything it started, also what left its process
// group (a program in a session of its own and all below it): for the application's quit, so
// that nothing goes on working, or calling a server, for a job whose answer nobody will see.
// The runs answer "stopped: the application is quitting". Returns once all have been killed;
// any thread.
void stop_running_jobs();

}  // namespace runner
