#include "voices.hpp"

#include <array>
#include <sstream>
#include <utility>
#include <vector>

#include "process/process.hpp"

namespace ov_ane {

namespace {

// Codes of ours that espeak-ng lists under another language tag; the choice of region follows
// what a reader of the translation most likely expects.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kAliases{{
    {"en", "en-us"},
    {"fr", "fr-fr"},
    {"zh", "cmn"},
    {"zh-tw", "cmn"},
    {"no", "nb"},
}};

struct Entry {
    std::string language;
    std::string name;
};

// Rows of "Pty Language Age/Gender VoiceName File Other"; the name has "_" for spaces.
std::vector<Entry> entries(std::string_view list) {
    std::vector<Entry> out;
    std::istringstream lines{std::string(list)};
    std::string line;
    bool header = true;
    while (std::getline(lines, line)) {
        if (header) {
            header = false;
            continue;
        }
        std::istringstream fields(line);
        std::string priority, language, gender, name;
        if (!(fields >> priority >> language >> gender >> name)) continue;
        for (char& c : name) {
            if (c == '_') c = ' ';
        }
        out.push_back({language, name});
    }
    return out;
}

}  // namespace

std::optional<Voice> voice_for(std::string_view code, std::string_view voice_list) {
    if (code.empty()) return std::nullopt;
    std::string wanted(code);
    for (const auto& [ours, theirs] : kAliases) {
        if (ours == code) wanted = theirs;
    }
    auto all = entries(voice_list);
    for (const auto& e : all) {
        if (e.language == wanted) return Voice{e.language, e.name};
    }
    for (const auto& e : all) {
        if (e.language.starts_with(wanted + "-")) return Voice{e.language, e.name};
    }
    return std::nullopt;
}

std::optional<Voice> installed_voice_for(std::string_view code) {
    auto listed = process::run({"espeak-ng", {"--voices"}, std::nullopt});
    if (!listed || !listed->status.success()) return std::nullopt;
    return voice_for(code, listed->out);
}

}  // namespace ov_ane
