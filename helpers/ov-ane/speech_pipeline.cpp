#include "speech_pipeline.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "process/process.hpp"
#include "util/text.hpp"

namespace ov_ane {

namespace {

// Enough of a program's complaints to name the reason; a long run may say much more.
constexpr std::size_t kErrorTail = 4096;

void keep_tail(std::string& tail, std::string_view more) {
    tail.append(more);
    if (tail.size() > kErrorTail) tail.erase(0, tail.size() - kErrorTail);
}

std::string last_words(const std::string& errors, const char* otherwise) {
    auto said = util::last_non_blank_line(errors);
    return said ? std::string(util::trim(*said)) : std::string(otherwise);
}

// Collects a stream's last words on a thread of its own until the writer closes it.
class TailReader {
public:
    explicit TailReader(process::Fd& fd) : fd_(std::move(fd)) {
        thread_ = std::thread([this] {
            char buffer[4096];
            while (true) {
                ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
                if (n > 0) {
                    keep_tail(tail_, std::string_view(buffer, static_cast<std::size_t>(n)));
                } else if (n == 0 || errno != EINTR) {
                    break;
                }
            }
        });
    }
    ~TailReader() {
        if (thread_.joinable()) thread_.join();
    }
    TailReader(const TailReader&) = delete;
    TailReader& operator=(const TailReader&) = delete;

    // Waits for the end of the stream.
    const std::string& finish() {
        if (thread_.joinable()) thread_.join();
        return tail_;
    }

private:
    process::Fd fd_;
    std::string tail_;
    std::thread thread_;
};

}  // namespace

// What is spoken after a failure is thrown away, so nothing is asked to end gracefully: ffmpeg
// told to end while it starts or stops its threads can hang for good.
void Crew::enlist(pid_t pid) {
    std::lock_guard lock(mutex_);
    running_.insert(pid);
    if (failure_) ::kill(pid, SIGKILL);
}

util::Result<int, std::string> Crew::wait(pid_t pid) {
    // Until it is reaped an ended child keeps its pid, so a signal sent while it is recorded
    // can never reach another process.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(mutex_);
        running_.erase(pid);
    }
    return process::wait_status(pid);
}

void Crew::fail(const std::string& why) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = why;
    for (pid_t pid : running_) ::kill(pid, SIGKILL);
}

std::optional<std::string> Crew::failure() {
    std::lock_guard lock(mutex_);
    return failure_;
}

std::optional<std::string> speak_into(std::string_view text, const Voice& voice, int out, Container container,
                                      Crew& crew) {
    // espeak-ng's WAV flows straight into the encoder, so an hour of speech never sits in
    // memory or in a second file.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return "cannot join espeak-ng to ffmpeg: " + std::string(std::strerror(errno));
    process::Fd wav_in(ends[0]);
    process::Fd wav_out(ends[1]);

    process::SpawnOptions encoder;
    encoder.argv = {"ffmpeg"};
    auto encoder_args = aac_encoder_args({"-f", "wav"}, Coder::fast, container);
    encoder.argv.insert(encoder.argv.end(), encoder_args.begin(), encoder_args.end());
    encoder.in = process::Stdio::fd;
    encoder.in_fd = wav_in.get();
    encoder.out = process::Stdio::fd;
    encoder.out_fd = out;
    encoder.err = process::Stdio::pipe;
    auto ffmpeg = process::spawn(encoder);
    if (!ffmpeg) return "cannot start ffmpeg: " + ffmpeg.error();
    crew.enlist(ffmpeg->pid);
    wav_in.close();
    TailReader ffmpeg_errors(ffmpeg->err);

    process::SpawnOptions speaker;
    speaker.argv = {"espeak-ng", "-b", "1", "-v", voice.id, "--stdout"};
    speaker.in = process::Stdio::pipe;
    speaker.out = process::Stdio::fd;
    speaker.out_fd = wav_out.get();
    speaker.err = process::Stdio::pipe;
    auto espeak = process::spawn(speaker);
    // Only the speaker holds the pipe's writing end now, so the encoder sees its input end
    // with it (or at once, when it never started).
    wav_out.close();
    if (!espeak) {
        ffmpeg_errors.finish();
        crew.wait(ffmpeg->pid);
        return "cannot start espeak-ng: " + espeak.error();
    }
    crew.enlist(espeak->pid);
    std::string espeak_errors;
    auto exchanged = process::exchange(*espeak, text, {},
                                       [&](std::string_view bytes) { keep_tail(espeak_errors, bytes); });
    auto spoken = crew.wait(espeak->pid);
    const std::string& encoder_errors = ffmpeg_errors.finish();
    auto encoded = crew.wait(ffmpeg->pid);

    bool speaker_ok = spoken && WIFEXITED(*spoken) && WEXITSTATUS(*spoken) == 0 && !exchanged.overflowed;
    bool encoder_ok = encoded && WIFEXITED(*encoded) && WEXITSTATUS(*encoded) == 0;
    if (speaker_ok && encoder_ok) return std::nullopt;
    // A speaker that ended by itself with a failure is the cause, and the encoder's complaint
    // about a short input only its consequence; a speaker ended by a broken pipe was stopped
    // by the encoder's failure (a full disk, say), which is then the reason.
    bool speaker_broke = spoken && WIFSIGNALED(*spoken) && WTERMSIG(*spoken) == SIGPIPE;
    if (!speaker_ok && !(speaker_broke && !encoder_ok)) {
        std::string why;
        if (!spoken) {
            why = spoken.error();
        } else if (exchanged.overflowed) {
            why = "it wrote more than " + util::size_text(process::kOutputLimit) + " of errors";
        } else if (WIFSIGNALED(*spoken)) {
            why = last_words(espeak_errors, ("ended by signal " + std::to_string(WTERMSIG(*spoken))).c_str());
        } else {
            why = last_words(espeak_errors, "no audio");
        }
        return "espeak-ng failed: " + why;
    }
    return "ffmpeg failed: " + last_words(encoder_errors, "no audio written");
}

std::optional<std::string> copy_into_m4a(int adts, int out) {
    process::SpawnOptions copier;
    copier.argv = {"ffmpeg"};
    auto args = adts_to_m4a_args();
    copier.argv.insert(copier.argv.end(), args.begin(), args.end());
    copier.in = process::Stdio::fd;
    copier.in_fd = adts;
    copier.out = process::Stdio::fd;
    copier.out_fd = out;
    copier.err = process::Stdio::pipe;
    auto ffmpeg = process::spawn(copier);
    if (!ffmpeg) return "cannot start ffmpeg: " + ffmpeg.error();
    std::string errors;
    auto exchanged = process::exchange(*ffmpeg, {}, {}, [&](std::string_view bytes) { keep_tail(errors, bytes); });
    auto copied = process::wait_status(ffmpeg->pid);
    if (!copied) return "ffmpeg failed: " + copied.error();
    if (WIFEXITED(*copied) && WEXITSTATUS(*copied) == 0 && !exchanged.overflowed) return std::nullopt;
    if (exchanged.overflowed) return "ffmpeg failed: it wrote more than " + util::size_text(process::kOutputLimit) + " of errors";
    return "ffmpeg failed: " + last_words(errors, "no audio written");
}

}  // namespace ov_ane
