/*
 * Runs the Python speech scripts for the rest of the program. Transcription and the model status
 * go through the script runner and wait for the script's result, while the prefetch spawns its
 * process directly and returns once it has started. The status check pairs the runner with a
 * watchdog, which learns the pid from one callback and the end of the run from another. Failures
 * of the two waiting calls come back as text in the result.
 */
#include "speech/transcription.hpp"

#include "process/spawn.hpp"
#include "runner/resource_lookup.hpp"
#include "runner/script_child.hpp"
#include "runner/script_runner.hpp"
#include "runner/watchdog.hpp"

namespace speech {

namespace {

std::string script(const char* name) { return runner::ov_root() + "/scripts/" + name; }

}  // namespace

util::Result<std::string, std::string> transcribe(const std::string& path, const std::optional<std::string>& lang,
                                                  std::optional<std::uint64_t> timeout_secs) {
    std::vector<std::string> args{script("transcribe.py"), path};
    if (lang && !lang->empty() && *lang != "auto") {
        args.push_back("--lang");
        args.push_back(*lang);
    }
    std::optional<runner::Timeout> timeout;
    // Without `timeout_secs` the optional stays empty, so no limit is passed on.
    if (timeout_secs) timeout = runner::Timeout(static_cast<double>(*timeout_secs));
    return runner::run_script_streaming_timeout(runner::python(), args, "audio-progress", timeout);
}

util::Result<nlohmann::ordered_json, std::string> asr_models(std::chrono::milliseconds limit) {
    constexpr const char* kCannot = "could not check the speech models: ";
    runner::Watchdog watchdog(limit);
    runner::ScriptCommand command{runner::python(), {script("asr_models.py"), "--status"}, /*inherit_stdin=*/false};
    // The status run does not inherit stdin, and its line callback drops what it receives; the
    // answer is taken from `out` once the run has ended.
    auto ran = runner::run_script_child(
        command, [](const std::string&) {}, [&watchdog](pid_t pid) { watchdog.watch(pid); },
        [&watchdog] { watchdog.finished(); });
    // The watchdog's verdict is examined before `ran`, so a run that was cut short is reported
    // with its cause and not with whatever error the runner gave.
    const auto ending = watchdog.finished();
    if (ending == runner::Watchdog::Ending::ran_out) {
        // The cast drops fractions: the default limit reads "30 s", while 1500 ms would read "1
        // s".
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
        return util::err(kCannot + ("no answer after " + std::to_string(seconds) + " s"));
    }
    if (ending == runner::Watchdog::Ending::stopped) {
        return util::err(kCannot + std::string("the application is quitting"));
    }
    if (!ran) return util::err(kCannot + ran.error().reason);
    try {
        return nlohmann::ordered_json::parse(ran->out);
    } catch (const nlohmann::json::exception& e) {
        return util::err("unexpected reply from asr_models.py: " + std::string(e.what()));
    }
}

void speech_prefetch() {
    process::SpawnOptions options;
    options.argv = {runner::python(), script("asr_models.py"), "--fetch"};
    options.env = {{"PATH", runner::script_path_env()}};
    options.in = process::Stdio::inherit;
    options.out = process::Stdio::null;
    options.err = process::Stdio::null;
    auto started = process::spawn(options);
    // A child that nobody waits for stays behind as a zombie, so the pid is handed over for
    // reaping; this function does not wait for the download.
    if (started) process::reap_when_ended(started->pid);
}

}  // namespace speech
