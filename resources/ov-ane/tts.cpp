/*
 * Turns text from standard input into an audio file: espeak-ng renders it to sound in memory,
 * ffmpeg encodes that into the newly created file, and one JSON line on standard output reports
 * the path and voice. Checks that need no file come first, so bad input leaves nothing on disk.
 * Once the file exists, failures go through `give_up`, which unlinks it before reporting.
 */
#include "tts.hpp"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "audio_file.hpp"
#include "lang/lang.hpp"
#include "process/process.hpp"
#include "util/text.hpp"
#include "voices.hpp"

namespace ov_ane {

int tts(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::cerr << "usage: ov-ane tts CODE PATH\n";
        return 2;
    }
    // The whole input first: a caller still writing it would otherwise see a broken pipe in
    // place of the reason below.
    std::string text(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
    // An unknown code and a known language without an installed voice both end as an empty
    // `voice`, so one check covers them.
    auto code = lang::Lang::from_code(args[0]);
    auto voice = code ? installed_voice_for(code->code()) : std::nullopt;
    if (!voice) return fail("no voice speaks the language '" + args[0] + "'");
    if (util::trim(text).empty()) return fail("there is no text to speak");

    const std::string& path = args[1];
    std::error_code ec;
    // Resolved only for the reply; creating and unlinking use the path as given.
    std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) return fail("cannot create " + path + ": " + ec.message());
    auto file = create_exclusive(path, 0644);
    if (!file) return fail(file.error());
    // From here on the file is ours: a failure removes it rather than leave an empty one.
    auto give_up = [&](const std::string& message) {
        ::unlink(path.c_str());
        return fail(message);
    };

    auto spoken = process::run({"espeak-ng", {"-b", "1", "-v", voice->id, "--stdout"}, text});
    if (!spoken) return give_up("cannot start espeak-ng: " + spoken.error());
    // A successful exit with no output counts as a failure too.
    if (!spoken->status.success() || spoken->out.empty()) {
        auto said = util::last_non_blank_line(spoken->err);
        return give_up("espeak-ng failed: " + std::string(said ? util::trim(*said) : "no audio"));
    }

    process::SpawnOptions encoder;
    encoder.argv = {"ffmpeg"};
    auto encoder_args = aac_encoder_args({"-f", "wav"});
    encoder.argv.insert(encoder.argv.end(), encoder_args.begin(), encoder_args.end());
    encoder.in = process::Stdio::pipe;
    encoder.out = process::Stdio::fd;
    // The encoder's standard output is the new file, so the descriptor must stay open until the
    // spawn is done; after that our copy can be closed.
    encoder.out_fd = file->get();
    encoder.err = process::Stdio::pipe;
    auto child = process::spawn(encoder);
    if (!child) return give_up("cannot start ffmpeg: " + child.error());
    file->close();
    std::string errors;
    process::exchange(*child, spoken->out, {}, [&](std::string_view bytes) { errors.append(bytes); });
    auto status = process::wait_status(child->pid);
    if (!status || *status != 0) {
        auto said = util::last_non_blank_line(errors);
        return give_up("ffmpeg failed: " + std::string(said ? util::trim(*said) : "no audio written"));
    }

    nlohmann::ordered_json reply{{"path", absolute}, {"voice", voice->name}, {"personal", false}};
    // `replace` keeps dump() from throwing when the path holds bytes that are not valid UTF-8.
    std::cout << reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    return 0;
}

}  // namespace ov_ane
