#include "runner/script_runner.hpp"

#include <algorithm>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "events.hpp"
#include "runner/script_child.hpp"
#include "util/text.hpp"

namespace runner {

namespace {

// Shared by one run and its watchdog; whichever ends last frees it.
struct RunFlags {
    std::atomic<bool> done{false};
    std::atomic<bool> timed_out{false};
};

// Sleeps the whole time-out (not cut short when the script ends earlier), then kills the
// script's process group unless the run has already finished waiting for it. The group is
// killed by a direct system call rather than by a `kill` program found through PATH.
void start_watchdog(Timeout timeout, pid_t pid, std::shared_ptr<RunFlags> flags) {
    // Sleeping for a duration the clock cannot count is undefined, so an absurd time-out is
    // bounded by a year, which is as good as never for one helper run.
    constexpr double kLongest = 365.0 * 24 * 3600;
    const double seconds = std::isfinite(timeout.count()) ? std::clamp(timeout.count(), 0.0, kLongest) : kLongest;
    std::thread([seconds, pid, flags = std::move(flags)] {
        std::this_thread::sleep_for(Timeout(seconds));
        if (flags->done.load(std::memory_order_acquire)) return;
        flags->timed_out.store(true, std::memory_order_release);
        ::kill(-pid, SIGKILL);
    }).detach();
}

}  // namespace

util::Result<std::string, std::string> run_script_streaming_timeout(const std::string& program,
                                                                    const std::vector<std::string>& args,
                                                                    const std::string& event,
                                                                    std::optional<Timeout> timeout) {
    auto flags = std::make_shared<RunFlags>();
    std::string last_error_line;

    auto on_line = [&](const std::string& raw) {
        std::string_view line(raw);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (util::trim(line).empty()) return;
        last_error_line = std::string(line);
        try {
            events::emit(event, nlohmann::json(last_error_line));
        } catch (...) {
            // A page that cannot be reached loses the progress line; the run goes on.
        }
    };
    auto on_started = [&](pid_t pid) {
        if (timeout) start_watchdog(*timeout, pid, flags);
    };

    // Error-stream lines that are not valid UTF-8 are decoded leniently and reading goes on to
    // the end: stopping there would close the pipe under a script that is still writing.
    auto ran = run_script_child(ScriptCommand{program, args, /*inherit_stdin=*/true}, on_line, on_started);
    flags->done.store(true, std::memory_order_release);
    if (!ran) {
        const ChildFailure& failure = ran.error();
        if (failure.launch) return util::err("failed to launch " + program + ": " + failure.reason);
        return util::err(program + ": " + failure.reason);
    }

    if (flags->timed_out.load(std::memory_order_acquire)) {
        auto whole = static_cast<long long>(std::floor(timeout->count()));
        return util::err("no answer after " + std::to_string(whole) + " s, stopped. Try again, or pick the language.");
    }
    const int status = ran->wait_status;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        auto line = util::last_non_blank_line(ran->out);
        if (!line) return util::err(program + " produced no output path");
        return std::string(util::trim(*line));
    }
    if (!last_error_line.empty()) return util::err(last_error_line);
    return util::err(program + " exited with " + exit_status_text(status));
}

}  // namespace runner
