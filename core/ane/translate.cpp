#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "ane/ane.hpp"
#include "process/process.hpp"
#include "util/json_guard.hpp"
#include "util/text.hpp"

namespace ane {

namespace {

// The exit code by which the helper says that a language pair is missing.
constexpr int kPairMissing = 5;

// The pair named by the error output of a helper that exited with code 5: the first word
// after every leading "ov-ane: ", split at its first "->".
std::optional<std::pair<std::string, std::string>> missing_pair(std::string_view error_output) {
    std::string_view rest = error_output;
    while (rest.starts_with("ov-ane: ")) rest.remove_prefix(8);
    std::string_view word = rest.substr(0, rest.find_first_of(" \t\r\n\f\v"));
    auto arrow = word.find("->");
    if (arrow == std::string_view::npos) return std::nullopt;
    return std::pair{std::string(word.substr(0, arrow)), std::string(word.substr(arrow + 2))};
}

constexpr std::string_view kNotStarted = "ov-ane could not be started: ";

// The failure of a helper that did not run: the system's reason when it lacked descriptors (no
// pipe could be made), told as such.
error::TranslateError not_run(const std::string& reason) {
    if (reason != std::strerror(EMFILE) && reason != std::strerror(ENFILE))
        return error::TranslateError::AneUnavailable("ov-ane: " + reason);
    std::string lowered = reason;
    lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    return error::TranslateError::AneUnavailable(std::string(kNotStarted) + lowered);
}

}  // namespace

bool out_of_descriptors(const error::TranslateError& error) {
    return error.kind() == error::TranslateError::Kind::AneUnavailable && error.detail().starts_with(kNotStarted);
}

std::chrono::milliseconds time_limit_for(std::size_t text_bytes) {
    // Apertium takes well under a second per few kilobytes; this leaves a wide margin.
    return std::chrono::seconds(120) + std::chrono::milliseconds(text_bytes);
}

error::Result<client::Translation> translate(const config::Ane& settings, std::string_view text, std::string_view to,
                                             std::optional<std::string_view> from,
                                             std::optional<std::chrono::milliseconds> limit) {
    using error::TranslateError;
    auto helper = helper_path(settings);
    if (!helper) return util::err(TranslateError::AneUnavailable("ov-ane helper not found"));

    process::Command command;
    command.program = *helper;
    command.args = {"translate", std::string(to)};
    if (from) command.args.emplace_back(*from);
    command.input = std::string(text);
    command.time_limit = limit ? std::min(*limit, time_limit_for(text.size())) : time_limit_for(text.size());

    auto ran = process::run(command);
    if (!ran) return util::err(not_run(ran.error()));
    const process::Output& output = *ran;

    std::string error_output(util::trim(util::utf8_lenient(output.err)));
    if (output.status.code == kPairMissing) {
        if (auto pair = missing_pair(error_output))
            return util::err(TranslateError::NotDownloaded(std::move(pair->first), std::move(pair->second)));
    }
    if (!output.status.success()) return util::err(TranslateError::AneUnavailable(error_output));
    // A helper that answers without having read the whole text has not translated it.
    if (!output.input_taken) return util::err(TranslateError::AneUnavailable("Broken pipe"));

    std::string why;
    auto reply = util::parse_untrusted_json(output.out, &why);
    if (!reply) return util::err(TranslateError::AneUnavailable(why));
    // Anything but an object is not an answer, and never an empty translation.
    if (!reply->is_object()) {
        return util::err(TranslateError::AneUnavailable("ov-ane answered " + util::excerpt(util::trim(output.out), 80)));
    }
    client::Translation translation{"", "auto"};
    if (auto it = reply->find("text"); it != reply->end() && it->is_string()) translation.text = it->get<std::string>();
    if (auto it = reply->find("source"); it != reply->end() && it->is_string()) translation.src = it->get<std::string>();
    return translation;
}

}  // namespace ane
