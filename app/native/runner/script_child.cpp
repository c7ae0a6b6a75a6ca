/*
 * Runs one child from launch to exit status. The program name is resolved first, then the child is
 * spawned with both output streams piped, and process::exchange feeds standard output into the
 * outcome and the error stream through LineSplitter to the caller's sink. Only after the streams
 * are done is the child waited for. A non-zero exit or a death by signal is not a ChildFailure
 * here: it comes back in wait_status for the caller to judge.
 */
#include "runner/script_child.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "process/process.hpp"
#include "runner/resource_lookup.hpp"
#include "util/text.hpp"

namespace runner {

namespace {

std::string system_error(int code) { return std::strerror(code); }

// posix_spawnp would search this process's PATH; a bare name must be found in the PATH the
// child gets, so the search is done here. Empty entries never stand for the current folder.
std::string resolve_program(const std::string& program, const std::string& path) {
    if (program.find('/') != std::string::npos) return program;
    std::string_view rest(path);
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // Takes one entry per round: "/a::/b" gives "/a", then an empty entry that is skipped,
        // then "/b".
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + "/" + program;
        struct stat info {};
        // The regular-file test is needed because access() with X_OK also succeeds for a
        // searchable folder of that name.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    // Empty means not found, also when the only match is not executable; the caller reports it as
    // ENOENT.
    return {};
}

// Splits what arrives on the error stream into lines and hands each on at once.
class LineSplitter {
public:
    explicit LineSplitter(const LineSink& sink) : sink_(sink) {}

    // Bytes arrive in arbitrary pieces: "ab\ncd" emits "ab" and keeps "cd", and a following "e\n"
    // completes "cde". Decoding waits for the whole line, so a UTF-8 character split between two
    // reads is joined first.
    void feed(std::string_view bytes) {
        pending_.append(bytes);
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
            emit(std::string_view(pending_).substr(start, nl - start));
        }
        pending_.erase(0, start);
    }
    // The last line may end without a line feed.
    void finish() {
        if (!pending_.empty()) emit(pending_);
        pending_.clear();
    }

private:
    void emit(std::string_view line) {
        if (sink_) sink_(util::utf8_lenient(line));
    }

    const LineSink& sink_;
    std::string pending_;
};

}  // namespace

std::string exit_status_text(int wait_status) {
    if (WIFEXITED(wait_status)) return "exit status: " + std::to_string(WEXITSTATUS(wait_status));
    if (WIFSIGNALED(wait_status)) {
        int sig = WTERMSIG(wait_status);
        std::string text = "signal: " + std::to_string(sig);
        // sigabbrev_np leaves out the "SIG" prefix and returns null for a number it does not know,
        // in which case the number stands alone. On Linux, status 139 reads "signal: 11 (SIGSEGV)
        // (core dumped)".
        if (const char* abbrev = sigabbrev_np(sig); abbrev != nullptr) text += " (SIG" + std::string(abbrev) + ")";
        if (WCOREDUMP(wait_status)) text += " (core dumped)";
        return text;
    }
    return "wait status: " + std::to_string(wait_status);
}

util::Result<ScriptOutcome, ChildFailure> run_script_child(const ScriptCommand& command, const LineSink& on_line,
                                                           const StartedSink& on_started, const EndedSink& on_ended) {
    auto launch_error = [](std::string reason) { return util::err(ChildFailure{true, std::move(reason)}); };

    auto env = helper_env();
    // Relies on helper_env() putting PATH first, and copies it because env is moved into the
    // options below.
    const std::string path = env.front().second;
    const std::string program = resolve_program(command.program, path);
    if (program.empty()) return launch_error(system_error(ENOENT));

    process::SpawnOptions options;
    // The child sees the name as the caller gave it in argv[0], while the resolved path is what
    // gets run.
    options.argv.push_back(command.program);
    options.argv.insert(options.argv.end(), command.args.begin(), command.args.end());
    options.program = program;
    options.env = std::move(env);
    options.new_group = true;
    options.in = command.inherit_stdin ? process::Stdio::inherit : process::Stdio::null;
    options.out = process::Stdio::pipe;
    options.err = process::Stdio::pipe;
    auto child = process::spawn(options);
    if (!child) return launch_error(child.error());
    // Called before the exchange, which blocks while the child writes, so that a time limit
    // already runs by then.
    if (on_started) on_started(child->pid);

    // A read that fails ends only that stream; the script's exit decides the outcome.
    ScriptOutcome outcome;
    LineSplitter lines(on_line);
    auto exchanged = process::exchange(
        *child, {}, [&outcome](std::string_view bytes) { outcome.out.append(bytes); },
        [&lines](std::string_view bytes) { lines.feed(bytes); });
    // Delivers an unterminated last line before the wait, so that the sink has seen every line
    // when on_ended is called.
    lines.finish();

    auto status = process::wait_status(child->pid, on_ended);
    if (!status) return util::err(ChildFailure{false, status.error()});
    // Looked at only after the wait, so a child with too much output is still waited for. Its
    // partial output is dropped, and launch is false because the program did start.
    if (exchanged.overflowed) {
        return util::err(ChildFailure{
            false, "stopped: its output passed " + util::size_text(process::kOutputLimit)});
    }
    outcome.wait_status = *status;
    return outcome;
}

}  // namespace runner
