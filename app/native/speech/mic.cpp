/*
 * Runs the helper that records the microphone and keeps it in one slot between a start and a stop.
 * A start spawns the helper, waits for its first line, then gives its output to a detached thread
 * that emits the levels and its error stream to an ErrorTail. A stop empties the slot, interrupts
 * the helper, waits, reaps it and answers the path or the helper's words. The helper's group is
 * ended before its error text is read, because that read waits until the stream closes.
 */
#include "speech/mic.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "ane/ane.hpp"
#include "config/config.hpp"
#include "events.hpp"
#include "platform/private_folder.hpp"
#include "process/spawn.hpp"
#include "speech/error_tail.hpp"
#include "speech/helper_process.hpp"
#include "speech/line_reader.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"

namespace speech {

namespace {

constexpr const char* kHelperMissing = "the on-device speech helper is missing from this install";

struct Recording {
    pid_t pid = -1;
    std::string path;
    std::shared_ptr<ErrorTail> errors;
};

// The dictation slot. `poisoned` is set when a start or stop ended by an exception while it
// held the lock: what the slot holds can no longer be trusted.
struct Mic {
    std::mutex mutex;
    bool poisoned = false;
    std::optional<Recording> recording;
};

// Allocated once and not freed, so that the slot still exists for other threads while the process
// exits.
Mic& MIC() {
    static Mic* mic = new Mic;
    return *mic;
}

// Runs `body` under the slot's lock; an exception poisons the slot on its way out.
template <class Body>
auto with_mic(Body body) -> decltype(body(MIC())) {
    Mic& mic = MIC();
    std::lock_guard lock(mic.mutex);
    // Nothing clears the flag, so after such an exception each start and stop answers this for the
    // rest of the process's life.
    if (mic.poisoned) return util::err(std::string("the microphone is busy"));
    try {
        return body(mic);
    } catch (...) {
        mic.poisoned = true;
        throw;
    }
}

std::string without_prefixes(std::string_view text) {
    constexpr std::string_view kPrefix = "ov-ane: ";
    while (text.starts_with(kPrefix)) text.remove_prefix(kPrefix.size());
    return std::string(text);
}

void read_levels(LineReader reader) {
    std::string line;
    // Ends when the helper's output closes, so a stop has no need to signal this thread.
    while (reader.read_line(line) == LineReader::Status::line) {
        auto level = parse_level(line);
        if (!level) continue;
        try {
            events::emit("mic-level", nlohmann::json(*level));
        } catch (...) {
            // A page that cannot be reached misses a level; the recording goes on.
        }
    }
    reader.close();
}

// A start that got no usable first line: the helper is ended and its reason answered.
util::Result<void, std::string> failed_start(pid_t pid, const std::shared_ptr<ErrorTail>& errors,
                                            std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The helper gets what is left of the start's deadline to end by itself and write its reason.
    // At a timeout nothing is left, and it is killed at once.
    ended_within(pid, std::max(left, std::chrono::milliseconds(0)));
    auto status = end_group_and_reap(pid);
    if (!status) return util::err(status.error());
    std::string reason = without_prefixes(util::trim(util::utf8_lenient(errors->text())));
    if (reason.empty()) return util::err(std::string("the microphone could not start"));
    return util::err(reason);
}

}  // namespace

std::optional<float> parse_level(std::string_view line) {
    if (line.size() <= 1 || !line.starts_with("L ")) return std::nullopt;
    std::string_view number = util::trim(line.substr(2));
    float value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The number must fill the whole text: "L 0.5x" is refused, and so is "L " with nothing after
    // it.
    if (ec != std::errc() || end != number.data() + number.size() || number.empty()) return std::nullopt;
    // from_chars also reads "inf" and "nan", which clamping would not make into a level.
    if (!std::isfinite(value)) return std::nullopt;
    // "L 1.7" gives 1 and "L -0.2" gives 0.
    return std::clamp(value, 0.0f, 1.0f);
}

util::Result<void, std::string> mic_start(const MicLimits& limits) {
    return with_mic([&](Mic& mic) -> util::Result<void, std::string> {
        // The slot stays filled until a stop, even when the helper has ended by itself in the
        // meantime.
        if (mic.recording) return util::err(std::string("already recording"));
        auto helper = ane::helper_path(config::Config::load().ane);
        if (!helper) return util::err(std::string(kHelperMissing));
        auto folder = platform::private_folder();
        if (!folder) return util::err(folder.error());
        std::string path = (*folder / ("ov-mic-" + std::to_string(util::unix_millis()) + ".m4a")).string();

        process::SpawnOptions options;
        options.argv = {helper->string(), "mic", path};
        // end_group_and_reap kills by group id, so the helper must lead a group of its own.
        options.new_group = true;
        options.in = process::Stdio::inherit;
        options.out = process::Stdio::pipe;
        options.err = process::Stdio::pipe;
        auto child = process::spawn(options);
        if (!child) return util::err(child.error());
        const pid_t pid = child->pid;
        const auto deadline = std::chrono::steady_clock::now() + limits.first_line;

        std::shared_ptr<ErrorTail> errors;
        try {
            errors = ErrorTail::drain(std::move(child->err));
        } catch (...) {
            // Without its error stream drained the helper cannot be kept. It is ended before the
            // exception goes on to with_mic, which poisons the slot.
            end_group_and_reap(pid);
            throw;
        }
        LineReader reader(std::move(child->out));
        std::string first;
        // An end of the stream, a timeout and a blank line all count as a failed start. The first
        // line's text is not looked at further and is not sent as a level.
        if (reader.read_line(first, deadline) != LineReader::Status::line || util::trim(first).empty()) {
            reader.close();
            return failed_start(pid, errors, deadline);
        }
        try {
            // The reader moves with its buffer, so levels that arrived together with the first
            // line are not lost.
            std::thread(read_levels, std::move(reader)).detach();
        } catch (const std::system_error& e) {
            // Nobody would read its levels: the recording would go on unseen.
            ::kill(pid, SIGINT);
            ended_within(pid, limits.finish);
            end_group_and_reap(pid);
            return util::err(std::string("cannot read the microphone's levels: ") + e.what());
        }
        // Filled only after all steps have succeeded, so a failed start leaves the slot empty for
        // the next one.
        mic.recording = Recording{pid, std::move(path), std::move(errors)};
        return {};
    });
}

util::Result<std::string, std::string> mic_stop(const MicLimits& limits) {
    return with_mic([&](Mic& mic) -> util::Result<std::string, std::string> {
        if (!mic.recording) return util::err(std::string("not recording"));
        Recording recording = std::move(*mic.recording);
        // Emptied before the helper is ended, so whatever the outcome, the next start finds a free
        // slot.
        mic.recording.reset();

        // Our own child, not yet reaped: the pid cannot name another process.
        ::kill(recording.pid, SIGINT);
        ended_within(recording.pid, limits.finish);
        auto status = end_group_and_reap(recording.pid);
        if (!status) return util::err(status.error());
        std::string said = util::utf8_lenient(recording.errors->text());
        // The path is answered only for a normal exit with 0; a helper killed after the limit ends
        // by a signal and counts as a failure.
        if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return recording.path;
        std::string reason(util::trim(said));
        if (reason.empty()) return util::err(std::string("dictation failed"));
        return util::err(reason);
    });
}

}  // namespace speech
