/*
 * Records the microphone into a new audio file by passing samples from a recorder process to
 * ffmpeg, and reports progress on standard output. It starts one recorder, falls back to another
 * if the first gives no sound, and only then starts the encoder. A single poll loop forwards
 * samples, prints a level for each 50 ms and watches for SIGINT through a descriptor. On the way
 * out the recorder is stopped before the encoder's input is closed, and the exit code depends on
 * why the loop ended.
 */
#include "mic.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "audio_file.hpp"
#include "process/spawn.hpp"
#include "util/file_io.hpp"
#include "util/text.hpp"

namespace ov_ane {

namespace {

constexpr int kRate = 16000;
// 16000 / 20 = 800 samples, or 1600 bytes of 16-bit mono. The rate must agree with the one in both
// recorder commands and in the encoder's input options.
constexpr std::size_t kBlockSamples = kRate / 20;  // 50 ms
// Enough of a recorder's complaints to name the reason.
constexpr std::size_t kErrorTail = 4096;

// Drops the oldest bytes, so a recorder that keeps complaining cannot make the text grow without
// limit.
void keep_tail(std::string& tail, std::string_view more) {
    tail.append(more);
    if (tail.size() > kErrorTail) tail.erase(0, tail.size() - kErrorTail);
}


// Writes straight to the descriptor, past stdio's buffer, so each line goes out at once; false
// means the reader could not be reached.
bool say(const std::string& line) { return util::write_all(STDOUT_FILENO, line); }

struct Recorder {
    process::Child child;
    std::string errors;
    // Samples read while waiting for the first ones.
    std::string first;
};

// Ends and reaps the child. Setting the pid to -1 keeps a second call, or one after start_recorder
// has already reaped it, from signalling a process that no longer belongs to us.
void stop(process::Child& child) {
    if (child.pid > 0) {
        ::kill(child.pid, SIGTERM);
        process::wait_status(child.pid);
        child.pid = -1;
    }
    child.out.close();
    child.err.close();
}

// Starts one recorder and waits until it delivers samples (a recorder) or ends without any
// (nothing, with the reason in `why`). SIGINT meanwhile also answers nothing.
std::optional<Recorder> start_recorder(const std::vector<std::string>& argv, int signals, std::string& why,
                                       bool& interrupted) {
    process::SpawnOptions options;
    options.argv = argv;
    options.in = process::Stdio::null;
    options.out = process::Stdio::pipe;
    options.err = process::Stdio::pipe;
    auto started = process::spawn(options);
    if (!started) {
        why = argv[0] + ": " + started.error();
        return std::nullopt;
    }
    Recorder rec{std::move(*started), {}, {}};
    char buffer[8192];
    while (true) {
        pollfd fds[3] = {{rec.child.out.get(), POLLIN, 0}, {rec.child.err.get(), POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            why = argv[0] + ": " + std::strerror(errno);
            break;
        }
        if (fds[2].revents & POLLIN) {
            interrupted = true;
            break;
        }
        // A pipe whose writer has gone may report POLLHUP without POLLIN; testing POLLIN alone
        // would make poll return at once, forever.
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            ssize_t n = ::read(rec.child.err.get(), buffer, sizeof buffer);
            if (n > 0) keep_tail(rec.errors, std::string_view(buffer, static_cast<std::size_t>(n)));
            if (n <= 0) rec.child.err.close();
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            ssize_t n = ::read(rec.child.out.get(), buffer, sizeof buffer);
            if (n > 0) {
                // These bytes are already out of the pipe, so they travel with the recorder and
                // mic() feeds them to the encoder first.
                rec.first.assign(buffer, static_cast<std::size_t>(n));
                return rec;
            }
            if (n == 0 || errno != EINTR) {
                // Ended without a sample: its status first, then its last words, which stay
                // readable in the pipe after it has gone.
                rec.child.out.close();
                ::kill(rec.child.pid, SIGTERM);
                process::wait_status(rec.child.pid);
                rec.child.pid = -1;
                // Reads to the end of the error pipe, since the line that names the reason may not
                // have been read by the loop yet.
                while (rec.child.err.open()) {
                    ssize_t m = ::read(rec.child.err.get(), buffer, sizeof buffer);
                    if (m > 0) {
                        keep_tail(rec.errors, std::string_view(buffer, static_cast<std::size_t>(m)));
                    } else if (m == 0 || errno != EINTR) {
                        rec.child.err.close();
                    }
                }
                auto said = util::last_non_blank_line(rec.errors);
                why = argv[0] + ": " + std::string(said ? util::trim(*said) : "delivered no sound");
                break;
            }
        }
    }
    // Reached on a poll failure, on SIGINT and on a recorder that ended; in the last case the pid
    // is already -1, so only the pipes are closed.
    stop(rec.child);
    return std::nullopt;
}

}  // namespace

// Maps loudness to 0..1 on a decibel scale whose floor is -60 dB. An rms of 32768 is 0 dB and
// gives 1.0, 3276.8 is -20 dB and gives about 0.667, and 32.768 or less gives 0.
double level_of(const short* samples, std::size_t count) {
    if (count == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    double rms = std::sqrt(sum / static_cast<double>(count));
    // The logarithm of zero is minus infinity, so pure silence is answered before it.
    if (rms <= 0.0) return 0.0;
    double db = 20.0 * std::log10(rms / 32768.0);
    return std::clamp((db + 60.0) / 60.0, 0.0, 1.0);
}

int mic(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: ov-ane mic PATH\n");
        return 2;
    }
    const std::string& path = args[0];

    // SIGINT arrives as a readable descriptor, so every wait below also notices it; a reader
    // that has gone away shows as a failed write rather than a killing signal.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    // SIGINT has to be blocked for signalfd to receive it; unblocked, its default action would end
    // the process.
    sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    process::Fd signals(::signalfd(-1, &interrupt, SFD_CLOEXEC));
    ::signal(SIGPIPE, SIG_IGN);
    if (!signals.open()) return fail(std::string("cannot wait for signals: ") + std::strerror(errno));

    auto file = create_exclusive(path, 0600);
    if (!file) return fail(file.error());
    // Removes the file made just above, for failures before any encoding. It is defined after the
    // creation succeeded, so a file that was already at the path is not deleted.
    auto give_up = [&](const std::string& message) {
        ::unlink(path.c_str());
        return fail(message);
    };

    std::string why_pulse, why_alsa;
    bool interrupted = false;
    auto rec = start_recorder({"parecord", "--raw", "--format=s16le", "--rate=16000", "--channels=1",
                               "--latency-msec=20"},
                              signals.get(), why_pulse, interrupted);
    // Each recorder keeps its own reason, so the message can name both when neither works. An
    // interrupt skips the second attempt.
    if (!rec && !interrupted) {
        rec = start_recorder({"arecord", "-q", "-t", "raw", "-f", "S16_LE", "-r", "16000", "-c", "1"}, signals.get(),
                             why_alsa, interrupted);
    }
    if (interrupted) {
        if (rec) stop(rec->child);
        return give_up("interrupted before recording started");
    }
    if (!rec) return give_up("cannot record: " + why_pulse + "; " + why_alsa);

    process::SpawnOptions encoder;
    encoder.argv = {"ffmpeg"};
    // Raw samples carry no header, so ffmpeg must be told the format, rate and channel count the
    // recorders were asked for.
    auto encoder_args = aac_encoder_args({"-f", "s16le", "-ar", "16000", "-ac", "1"});
    encoder.argv.insert(encoder.argv.end(), encoder_args.begin(), encoder_args.end());
    encoder.in = process::Stdio::pipe;
    encoder.out = process::Stdio::fd;
    encoder.out_fd = file->get();
    auto ffmpeg = process::spawn(encoder);
    if (!ffmpeg) {
        stop(rec->child);
        return give_up("cannot start ffmpeg: " + ffmpeg.error());
    }
    // ffmpeg writes through the descriptor it was given at spawn; the helper has no more use for
    // its own.
    file->close();

    enum class End { signalled, recorder_ended, output_closed, encoder_failed };
    End end = End::signalled;
    std::string pending;  // samples not yet counted into a 50 ms block
    // Sends bytes to the encoder first, then measures them. Reads do not line up with blocks: 8192
    // bytes give five levels (8000 bytes) and leave 192 pending for the next call. False ends the
    // main loop, with `end` telling why.
    auto take = [&](std::string_view bytes) {
        if (!util::write_all(ffmpeg->in.get(), bytes)) {
            end = End::encoder_failed;
            return false;
        }
        pending.append(bytes);
        const std::size_t block = kBlockSamples * sizeof(short);
        std::size_t used = 0;
        for (; pending.size() - used >= block; used += block) {
            short samples[kBlockSamples];
            // Copied because the bytes in the string need not be aligned for short.
            std::memcpy(samples, pending.data() + used, block);
            char line[32];
            std::snprintf(line, sizeof line, "L %.3f\n", level_of(samples, kBlockSamples));
            if (!say(line)) {
                end = End::output_closed;
                return false;
            }
        }
        // Erased once after the loop, so the remaining bytes are not shifted for every block.
        pending.erase(0, used);
        return true;
    };

    // Printed only now, when samples have arrived and the encoder runs, so the line means that
    // sound is really being taken.
    bool going = say("recording\n");
    if (!going) end = End::output_closed;
    if (going) going = take(rec->first);
    char buffer[16384];
    while (going) {
        pollfd fds[3] = {{rec->child.out.get(), POLLIN, 0}, {rec->child.err.get(), POLLIN, 0}, {signals.get(), POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            end = End::recorder_ended;
            break;
        }
        // Checked before the samples, so a steady flow of sound cannot delay the stop.
        if (fds[2].revents & POLLIN) {
            end = End::signalled;
            break;
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            ssize_t n = ::read(rec->child.err.get(), buffer, sizeof buffer);
            if (n > 0) keep_tail(rec->errors, std::string_view(buffer, static_cast<std::size_t>(n)));
            // Losing the error pipe does not end the recording; only the sample pipe decides that.
            if (n == 0 || (n < 0 && errno != EINTR)) rec->child.err.close();
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            ssize_t n = ::read(rec->child.out.get(), buffer, sizeof buffer);
            if (n > 0) {
                going = take(std::string_view(buffer, static_cast<std::size_t>(n)));
            } else if (n == 0 || errno != EINTR) {
                end = End::recorder_ended;
                going = false;
            }
        }
    }

    // The recorder stops first, so that the encoder sees the end of its input and finishes
    // the file whole.
    std::string recorder_said(util::trim(util::last_non_blank_line(rec->errors).value_or("")));
    stop(rec->child);
    // Closing the pipe is ffmpeg's end of input; waiting before this would block, as ffmpeg would
    // still expect samples.
    ffmpeg->in.close();
    auto encoded = process::wait_status(ffmpeg->pid);
    bool file_done = encoded && *encoded == 0;

    // Success needs both a stop by SIGINT and a zero status from ffmpeg. The failures here leave
    // the file in place, unlike give_up.
    switch (end) {
        case End::signalled:
            return file_done ? 0 : fail("ffmpeg could not finish the recording");
        case End::recorder_ended:
            return fail("the recorder stopped" + (recorder_said.empty() ? std::string() : ": " + recorder_said));
        case End::encoder_failed:
            return fail("ffmpeg stopped taking the recording");
        case End::output_closed:
            // No message: the reader of standard output has gone, and the exit code alone reports
            // it.
            return 1;
    }
    return 1;
}

}  // namespace ov_ane
