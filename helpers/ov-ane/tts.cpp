#include "tts.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "audio_file.hpp"
#include "lang/lang.hpp"
#include "speech_blanks.hpp"
#include "speech_parts.hpp"
#include "speech_pipeline.hpp"
#include "util/text.hpp"
#include "voices.hpp"

namespace ov_ane {

namespace {

// One AAC encoder keeps pace with about four voices, so a long text is spoken in parts side by
// side. A part shorter than this (some two minutes of speech, encoded in half a second) is not
// worth the extra programs and the join.
constexpr std::size_t kShortestPart = 2 * 1024;

std::size_t processors() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// A file without a name in the temporary folder: nothing is left behind, however this process
// ends. Nothing where the folder takes none (then the text is spoken in one piece).
std::optional<process::Fd> nameless_file() {
    const char* folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0') folder = "/tmp";
    int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    return process::Fd(fd);
}

// Appends the whole of `from` to `to`.
std::optional<std::string> append(int to, int from) {
    char buffer[1 << 16];
    off_t at = 0;
    while (true) {
        ssize_t n = ::pread(from, buffer, sizeof buffer, at);
        if (n == 0) return std::nullopt;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::string(std::strerror(errno));
        }
        at += n;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno != EINTR) return std::string(std::strerror(errno));
            if (w > 0) done += w;
        }
    }
}

// Speaks the parts side by side, each into its file, and joins those end to end into one AAC
// stream that is then copied into `out`. The voice pauses where a part ends anyway; the join
// lengthens that pause by about a tenth of a second.
std::optional<std::string> speak_in_parts(const std::vector<std::string_view>& parts, std::vector<process::Fd>& files,
                                          const Voice& voice, int out) {
    Crew crew;
    std::vector<std::thread> speakers;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        try {
            speakers.emplace_back([&, i] {
                if (auto why = speak_into(parts[i], voice, files[i].get(), Container::adts, crew)) crew.fail(*why);
            });
        } catch (const std::system_error& e) {
            crew.fail(std::string("cannot start a thread: ") + e.what());
            break;
        }
    }
    for (auto& speaker : speakers) speaker.join();
    if (auto why = crew.failure()) return why;

    // The first part's file takes the others after it: AAC frames carrying their own headers
    // make one stream when laid end to end.
    if (::lseek(files[0].get(), 0, SEEK_END) < 0) return "cannot join the parts: " + std::string(std::strerror(errno));
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (auto why = append(files[0].get(), files[i].get())) return "cannot join the parts: " + *why;
        files[i].close();
    }
    if (::lseek(files[0].get(), 0, SEEK_SET) < 0) return "cannot join the parts: " + std::string(std::strerror(errno));
    return copy_into_m4a(files[0].get(), out);
}

}  // namespace

int tts(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::cerr << "usage: ov-ane tts CODE PATH\n";
        return 2;
    }
    // The whole input first: a caller still writing it would otherwise see a broken pipe in
    // place of the reason below.
    // espeak-ng stops reading at a NUL and still succeeds: control characters become spaces
    // first, so no text is ever left unspoken. Long runs of white space become one break
    // before the text is cut into parts, so the parts are sized by what is spoken.
    std::string text = long_blank_runs_as_one_break(util::controls_as_spaces(
        std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{})));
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

    auto parts = split_at_sentence_ends(text, std::min(processors(), text.size() / kShortestPart));
    std::vector<process::Fd> files;
    while (parts.size() > 1 && files.size() < parts.size()) {
        auto made = nameless_file();
        if (!made) break;
        files.push_back(std::move(*made));
    }
    std::optional<std::string> failed;
    if (parts.size() > 1 && files.size() == parts.size()) {
        failed = speak_in_parts(parts, files, *voice, file->get());
    } else {
        Crew alone;
        failed = speak_into(text, *voice, file->get(), Container::m4a, alone);
    }
    file->close();
    if (failed) {
        // The file is ours: a failure removes it rather than leave a part of it.
        ::unlink(path.c_str());
        return fail(*failed);
    }
    nlohmann::ordered_json reply{{"path", absolute}, {"voice", voice->name}, {"personal", false}};
    std::cout << reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    return 0;
}

}  // namespace ov_ane
