#include "tts.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "audio_file.hpp"
#include "lang/lang.hpp"
#include "process/process.hpp"
#include "util/text.hpp"
#include "voices.hpp"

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

int tts(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::cerr << "usage: ov-ane tts CODE PATH\n";
        return 2;
    }
    // The whole input first: a caller still writing it would otherwise see a broken pipe in
    // place of the reason below.
    std::string text(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
    auto code = lang::Lang::from_code(args[0]);
    auto voice = code ? installed_voice_for(code->code()) : std::nullopt;
    if (!voice) return fail("no voice speaks the language '" + args[0] + "'");
    if (util::trim(text).empty()) return fail("there is no text to speak");

    const std::string& path = args[1];
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) return fail("cannot create " + path + ": " + ec.message());
    auto file = create_exclusive(path, 0644);
    if (!file) return fail(file.error());
    // From here on the file is ours: a failure removes it rather than leave an empty one.
    auto give_up = [&](const std::string& message) {
        ::unlink(path.c_str());
        return fail(message);
    };

    // espeak-ng's WAV flows straight into the encoder, so an hour of speech never sits in
    // memory or in a second file.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return give_up("cannot join espeak-ng to ffmpeg: " + std::string(std::strerror(errno)));
    process::Fd wav_in(ends[0]);
    process::Fd wav_out(ends[1]);

    process::SpawnOptions encoder;
    encoder.argv = {"ffmpeg"};
    auto encoder_args = aac_encoder_args({"-f", "wav"}, Coder::fast);
    encoder.argv.insert(encoder.argv.end(), encoder_args.begin(), encoder_args.end());
    encoder.in = process::Stdio::fd;
    encoder.in_fd = wav_in.get();
    encoder.out = process::Stdio::fd;
    encoder.out_fd = file->get();
    encoder.err = process::Stdio::pipe;
    auto ffmpeg = process::spawn(encoder);
    if (!ffmpeg) return give_up("cannot start ffmpeg: " + ffmpeg.error());
    wav_in.close();
    file->close();
    TailReader ffmpeg_errors(ffmpeg->err);

    process::SpawnOptions speaker;
    speaker.argv = {"espeak-ng", "-b", "1", "-v", voice->id, "--stdout"};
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
        process::wait_status(ffmpeg->pid);
        return give_up("cannot start espeak-ng: " + espeak.error());
    }
    std::string espeak_errors;
    auto exchanged = process::exchange(*espeak, text, {},
                                       [&](std::string_view bytes) { keep_tail(espeak_errors, bytes); });
    auto spoken = process::wait_status(espeak->pid);
    const std::string& encoder_errors = ffmpeg_errors.finish();
    auto encoded = process::wait_status(ffmpeg->pid);

    bool speaker_ok = spoken && WIFEXITED(*spoken) && WEXITSTATUS(*spoken) == 0 && !exchanged.overflowed;
    bool encoder_ok = encoded && WIFEXITED(*encoded) && WEXITSTATUS(*encoded) == 0;
    if (speaker_ok && encoder_ok) {
        nlohmann::ordered_json reply{{"path", absolute}, {"voice", voice->name}, {"personal", false}};
        std::cout << reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
        return 0;
    }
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
        } else if (spoken && WIFSIGNALED(*spoken)) {
            why = last_words(espeak_errors, ("ended by signal " + std::to_string(WTERMSIG(*spoken))).c_str());
        } else {
            why = last_words(espeak_errors, "no audio");
        }
        return give_up("espeak-ng failed: " + why);
    }
    return give_up("ffmpeg failed: " + last_words(encoder_errors, "no audio written"));
}

}  // namespace ov_ane
