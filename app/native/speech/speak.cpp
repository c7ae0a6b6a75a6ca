/*
 * Speaks a text with one of two voices and answers the label of the voice used, or an empty label
 * when nothing was spoken. speak() cleans the text, checks the language code and prepares the
 * output folder, then picks the engine. The system voice gets the text through a pipe and names an
 * audio file, which is played here. The Advanced voice is a script that reads the text from a
 * temporary file and prints its label. Both calls block until their helper has ended.
 */
#include "speech/speak.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ane/ane.hpp"
#include "config/config.hpp"
#include "lang/lang.hpp"
#include "platform/private_folder.hpp"
#include "process/process.hpp"
#include "runner/resource_lookup.hpp"
#include "settings/settings.hpp"
#include "util/clock.hpp"
#include "util/env.hpp"
#include "util/text.hpp"

namespace speech {

namespace {

using Spoken = util::Result<std::string, std::string>;

bool is_file(const std::filesystem::path& path) {
    std::error_code ec;
    // With an error code the check does not throw: a path that cannot be looked at is simply not a
    // file.
    return std::filesystem::is_regular_file(path, ec);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded, so the result does not depend on the locale.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Plays a file of the system voice through ffplay, waiting for the whole playback; without
// ffplay a WAV file goes to paplay. Answers the launch failure only: how playback ended is
// not looked at.
util::Result<void, std::string> play(const std::string& path) {
    // The "file:" prefix keeps ffplay from taking the path for an option or for another protocol.
    auto played = process::run({"ffplay", {"-nodisp", "-autoexit", "-loglevel", "error", "file:" + path}, std::nullopt});
    if (played) return {};
    std::string reason = played.error();
    std::string_view name(path);
    // "A.WAV" matches too; a name under four characters cannot, and the size test keeps substr
    // within its range.
    bool wav = name.size() >= 4 && ascii_iequals(name.substr(name.size() - 4), ".wav");
    if (wav) {
        // "--" ends paplay's options, so the path is taken as a file whatever it starts with. If
        // this launch fails too, its reason replaces ffplay's.
        auto fallback = process::run({"paplay", {"--", path}, std::nullopt});
        if (fallback) return {};
        reason = fallback.error();
    }
    return util::err("cannot play the audio: " + reason);
}

Spoken apple_voice(const std::string& text, const std::string& lang, const std::filesystem::path& folder,
                   std::uint64_t stamp) {
    auto helper = ane::helper_path(config::Config::load().ane);
    if (!helper) return util::err(std::string("the on-device speech helper is missing from this install"));
    std::string out_path = (folder / ("ov-speak-" + std::to_string(stamp) + ".m4a")).string();

    process::SpawnOptions options;
    options.argv = {helper->string(), "tts", lang, out_path};
    options.in = process::Stdio::pipe;
    options.out = process::Stdio::pipe;
    options.err = process::Stdio::pipe;
    auto child = process::spawn(options);
    if (!child) return util::err("cannot start the system voice: " + child.error());
    if (!child->in.open()) {
        process::reap_when_ended(child->pid);
        return util::err(std::string("cannot feed the text to the system voice"));
    }
    std::string out, err;
    // Feeds the text and collects both outputs in one call, so that neither side stalls on a full
    // pipe.
    auto exchanged = process::exchange(
        *child, text, [&out](std::string_view b) { out.append(b); }, [&err](std::string_view b) { err.append(b); });
    // The helper did not take the whole text, so its output is not used. When exchange gives no
    // reason, the system's text for a broken pipe is answered.
    if (!exchanged.input_taken) {
        process::reap_when_ended(child->pid);
        return util::err(exchanged.failure.empty() ? std::string(std::strerror(EPIPE)) : exchanged.failure);
    }
    auto status = process::wait_status(child->pid);
    if (!status) return util::err(status.error());
    if (!(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) {
        // The last line that is not blank in the error output serves as the reason.
        return util::err(util::last_non_blank_line(err).value_or("the system voice produced no audio"));
    }

    // Output that is not JSON gives a discarded value instead of an exception. It is replaced by
    // an empty object, so the lookups below find nothing and the answer is an empty label.
    nlohmann::json reply = nlohmann::json::parse(out, nullptr, /*allow_exceptions=*/false);
    if (!reply.is_object()) reply = nlohmann::json::object();
    auto member = [&reply](const char* key) -> const nlohmann::json* {
        auto it = reply.find(key);
        return it == reply.end() ? nullptr : &*it;
    };
    // Without a usable path nothing is played, and that is answered as an empty label, not as an
    // error.
    const nlohmann::json* path = member("path");
    // Only an absolute path is played, so a reply cannot make the player resolve a name
    // against wherever this process happens to run.
    if (path == nullptr || !path->is_string() || path->get<std::string>().empty() ||
        path->get<std::string>()[0] != '/') {
        return std::string();
    }
    if (auto played = play(path->get<std::string>()); !played) return util::err(played.error());

    // A personal voice comes before the reported name, and the fixed label is used when neither is
    // given. Members of another JSON type count as absent.
    const nlohmann::json* personal = member("personal");
    if (personal != nullptr && personal->is_boolean() && personal->get<bool>()) return std::string("your Personal Voice");
    const nlohmann::json* voice = member("voice");
    if (voice != nullptr && voice->is_string() && !voice->get<std::string>().empty()) return voice->get<std::string>();
    return std::string("System voice");
}

// A new file of the private folder, after the pattern "orvane_tts_{stamp}.txt", holding `text`.
util::Result<std::string, std::string> write_text_file(const std::string& text, std::uint64_t stamp) {
    auto folder = platform::private_folder();
    if (!folder) return util::err("failed to write TTS temp file: " + folder.error());
    std::string name = (*folder / ("orvane_tts_" + std::to_string(stamp) + "_XXXXXX.txt")).string();
    // mkostemps fills in the six X's in place, so `name` then holds the real path; 4 is the length
    // of ".txt". It creates a file that did not exist, so two calls with the same stamp get
    // different files.
    process::Fd fd(::mkostemps(name.data(), 4, O_CLOEXEC));
    if (!fd.open()) return util::err("failed to write TTS temp file: " + std::string(std::strerror(errno)));
    std::string_view rest(text);
    while (!rest.empty()) {
        ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because unlink may change errno.
            int saved = errno;
            ::unlink(name.c_str());
            return util::err("failed to write TTS temp file: " + std::string(std::strerror(saved)));
        }
        // A write may take fewer bytes than asked, so the loop goes on with the rest.
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return name;
}

Spoken advanced_voice(const std::string& text, const std::string& lang, const std::filesystem::path& folder,
                      const std::optional<std::string>& voice_ref, std::uint64_t stamp) {
    auto script = tts_helper();
    if (!script) return util::err(std::string("the Advanced voice engine is not installed on this computer — pick System voice"));
    auto text_file = write_text_file(text, stamp);
    if (!text_file) return util::err(text_file.error());

    process::SpawnOptions options;
    // The script gets the text as a file path, so the text itself does not appear among its
    // arguments.
    options.argv = {script->string(), "--" + lang, *text_file};
    options.env = {{"AUTOPLAY", "1"}, {"OUT_DIR", folder.string()}};
    std::error_code ec;
    // A voice reference that does not exist is left out, and the script runs without it.
    if (voice_ref && std::filesystem::exists(*voice_ref, ec)) options.env.emplace_back("REF_AUDIO", *voice_ref);
    options.in = process::Stdio::null;
    options.out = process::Stdio::pipe;
    options.err = process::Stdio::pipe;
    auto child = process::spawn(options);
    if (!child) {
        ::unlink(text_file->c_str());
        return util::err("failed to launch " + script->string() + ": " + child.error());
    }
    std::string out, err;
    // The result is not looked at: there is no input to deliver, and the exit status below
    // decides.
    process::exchange(
        *child, {}, [&out](std::string_view b) { out.append(b); }, [&err](std::string_view b) { err.append(b); });
    // The script must have ended before its text file is removed, which then happens on success
    // and failure alike.
    auto status = process::wait_status(child->pid);
    ::unlink(text_file->c_str());
    if (!status) return util::err(status.error());
    if (!(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) {
        return util::err(util::last_non_blank_line(err).value_or("the Advanced voice engine exited with an error"));
    }
    // The last line of the output that is not blank is the label, so earlier lines of progress do
    // no harm.
    auto label = util::last_non_blank_line(out);
    return label ? std::string(util::trim(*label)) : std::string("Advanced voice");
}

}  // namespace

std::optional<std::filesystem::path> tts_helper() {
    if (auto root = util::env_text("OV_TTS_ROOT"); root && !util::trim(*root).empty()) {
        // Two layouts are tried under the given root, the nested one first. If neither holds the
        // script, the search goes on to the bundled copy.
        for (const char* rel : {"tts/tts.sh", "tts.sh"}) {
            std::filesystem::path candidate = std::filesystem::path(*root) / rel;
            if (is_file(candidate)) return candidate;
        }
    }
    std::filesystem::path bundled = std::filesystem::path(runner::ov_root()) / "tts/tts.sh";
    if (is_file(bundled)) return bundled;
    return std::nullopt;
}

Spoken speak(const std::string& page_text, const std::string& lang, const std::string& engine,
             const std::optional<std::string>& voice_ref) {
    // Both engines read with espeak-ng, which ends the text at a NUL and still succeeds: no
    // control character reaches a voice, so nothing after one goes unspoken.
    const std::string text = util::controls_as_spaces(page_text);
    // A blank text is a success with an empty label, answered before any folder is made or helper
    // started.
    if (util::trim(text).empty()) return std::string();
    // The code becomes an argument of a helper ("--fr" for tts.sh): only a code's form passes.
    std::string code = util::to_lower_unicode(lang);
    // Checked after lowercasing, so "FR" passes as "fr" and reaches the script as "--fr".
    if (!lang::is_language_code(code)) return util::err("not a language code: " + lang);

    settings::Settings current = settings::read_settings();
    std::filesystem::path folder(current.tts_output_dir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A folder that already exists is no error here.
    if (ec) return util::err("cannot open the output folder: " + ec.message());
    const std::uint64_t stamp = util::unix_millis();

    // "Apple" matches as well; any other engine name goes to the Advanced voice.
    if (ascii_iequals(engine, "apple")) return apple_voice(text, code, folder, stamp);
    return advanced_voice(text, code, folder, voice_ref, stamp);
}

}  // namespace speech
