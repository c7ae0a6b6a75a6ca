#include "runner/script_runner.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "events.hpp"
#include "runner/script_child.hpp"
#include "runner/watchdog.hpp"
#include "util/text.hpp"

namespace runner {

namespace {

constexpr const char* kQuitting = "stopped: the application is quitting";

// How a run ended, before the outcome rules turn it into an answer.
struct Ran {
    util::Result<ScriptOutcome, ChildFailure> child;
    std::string last_error_line;
    Watchdog::Ending ending = Watchdog::Ending::ended;
};

// Runs the script with its progress lines going to the page, watched by `watchdog`
// (`renewed`: each progress line counts its allowance again).
Ran run_watched(const std::string& program, const std::vector<std::string>& args, const std::string& event,
                Watchdog& watchdog, bool renewed) {
    std::string last_error_line;
    auto on_line = [&](const std::string& raw) {
        std::string_view line(raw);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (util::trim(line).empty()) return;
        if (renewed) watchdog.restart();
        last_error_line = std::string(line);
        try {
            events::emit(event, nlohmann::json(last_error_line));
        } catch (...) {
            // A page that cannot be reached loses the progress line; the run goes on.
        }
    };
    auto on_started = [&](pid_t pid) { watchdog.watch(pid); };
    // The watch ends before the script is reaped, so that nothing is killed by a pid that
    // may name another process by then.
    auto on_ended = [&] { watchdog.finished(); };

    // Error-stream lines that are not valid UTF-8 are decoded leniently and reading goes on to
    // the end: stopping there would close the pipe under a script that is still writing.
    auto child =
        run_script_child(ScriptCommand{program, args, /*inherit_stdin=*/true}, on_line, on_started, on_ended);
    // A limit that falls due after the script has ended but before it was reaped still counts.
    const Watchdog::Ending ending = watchdog.finished();
    return Ran{std::move(child), std::move(last_error_line), ending};
}

// The outcome rules shared by every run that did not run out of time.
util::Result<std::string, std::string> answer(const std::string& program, Ran& ran) {
    if (ran.child && ran.ending == Watchdog::Ending::stopped) return util::err(kQuitting);
    if (!ran.child) {
        const ChildFailure& failure = ran.child.error();
        if (failure.launch) return util::err("failed to launch " + program + ": " + failure.reason);
        return util::err(program + ": " + failure.reason);
    }
    const int status = ran.child->wait_status;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        auto line = util::last_non_blank_line(ran.child->out);
        if (!line) return util::err(program + " produced no output path");
        return std::string(util::trim(*line));
    }
    if (!ran.last_error_line.empty()) return util::err(ran.last_error_line);
    return util::err(program + " exited with " + exit_status_text(status));
}

std::string whole_seconds(double seconds) {
    return std::to_string(static_cast<long long>(std::floor(std::max(seconds, 0.0))));
}

}  // namespace

util::Result<std::string, std::string> run_script_streaming_timeout(const std::string& program,
                                                                    const std::vector<std::string>& args,
                                                                    const std::string& event,
                                                                    std::optional<Timeout> timeout) {
    Watchdog watchdog(timeout);
    Ran ran = run_watched(program, args, event, watchdog, /*renewed=*/false);
    if (ran.child && ran.ending == Watchdog::Ending::ran_out) {
        return util::err("no answer after " + whole_seconds(timeout->count()) +
                         " s, stopped. Try again, or pick the language.");
    }
    return answer(program, ran);
}

util::Result<std::string, std::string> run_script_while_progressing(const std::string& program,
                                                                    const std::vector<std::string>& args,
                                                                    const std::string& event, Timeout allowance) {
    const auto started = std::chrono::steady_clock::now();
    Watchdog watchdog(allowance);
    Ran ran = run_watched(program, args, event, watchdog, /*renewed=*/true);
    if (ran.child && ran.ending == Watchdog::Ending::ran_out) {
        const Timeout ran_for = std::chrono::steady_clock::now() - started;
        return util::err("stopped after " + whole_seconds(ran_for.count()) + " s: no progress for " +
                         whole_seconds(allowance.count()) + " s");
    }
    return answer(program, ran);
}

void stop_running_jobs() { Watchdog::stop_all(); }

}  // namespace runner
