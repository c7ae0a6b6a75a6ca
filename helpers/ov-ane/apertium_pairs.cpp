/*
 * Turns the `.mode` file names in a folder into translation directions and answers lookups over
 * them. The scan splits each name at its dash, checks both halves and converts them to application
 * codes, while the original name is kept as the mode. The lookups work on the list the caller
 * passes in, so nothing is cached here and a later scan sees new files.
 */
#include "apertium_pairs.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace ov_ane {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 37> kTwoLetter{{
    {"afr", "af"}, {"arg", "an"}, {"bel", "be"}, {"bul", "bg"}, {"cat", "ca"}, {"ces", "cs"}, {"dan", "da"},
    {"deu", "de"}, {"eng", "en"}, {"epo", "eo"}, {"eus", "eu"}, {"fin", "fi"}, {"fra", "fr"}, {"glg", "gl"},
    {"hin", "hi"}, {"hun", "hu"}, {"ind", "id"}, {"isl", "is"}, {"ita", "it"}, {"kaz", "kk"}, {"mkd", "mk"},
    {"msa", "ms"}, {"nld", "nl"}, {"nno", "nn"}, {"nob", "nb"}, {"nor", "no"}, {"oci", "oc"}, {"pol", "pl"},
    {"por", "pt"}, {"ron", "ro"}, {"rus", "ru"}, {"slv", "sl"}, {"spa", "es"}, {"srd", "sc"}, {"swe", "sv"},
    {"ukr", "uk"}, {"urd", "ur"},
}};

// Two or three lowercase ASCII letters; this is what drops variants such as "cat_valencia" from
// the scan.
bool is_code(std::string_view text) {
    return (text.size() == 2 || text.size() == 3) &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::string app_code(std::string_view apertium_code) {
    // Apertium names Malay by its Malaysian variety.
    if (apertium_code == "zlm") return "ms";
    for (const auto& [three, two] : kTwoLetter) {
        if (three == apertium_code) return std::string(two);
    }
    // Codes outside the table, "en" or "ast" for example, pass through unchanged.
    return std::string(apertium_code);
}

std::filesystem::path modes_folder() {
    const char* data = std::getenv("APERTIUM_DATADIR");
    // An empty variable counts as unset; otherwise the root would be an empty path and the folder
    // a relative "modes".
    std::filesystem::path root = (data != nullptr && *data != '\0') ? data : "/usr/share/apertium";
    return root / "modes";
}

std::vector<Direction> installed_directions(const std::filesystem::path& folder) {
    std::vector<Direction> found;
    std::error_code failed;
    // With the error code, a folder that cannot be opened gives an empty range, hence an empty
    // list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
        if (entry.path().extension() != ".mode") continue;
        std::string mode = entry.path().stem().string();
        auto dash = mode.find('-');
        if (dash == std::string::npos) continue;
        std::string_view from = std::string_view(mode).substr(0, dash);
        // Only the first dash splits, so "eco-es-fr" leaves "es-fr" here, which is_code refuses.
        std::string_view to = std::string_view(mode).substr(dash + 1);
        if (!is_code(from) || !is_code(to)) continue;
        found.push_back(Direction{app_code(from), app_code(to), mode});
    }
    // Directory order is unspecified; sorting makes find_direction's first match repeatable when
    // two modes map to the same pair of codes.
    std::sort(found.begin(), found.end(), [](const Direction& a, const Direction& b) { return a.mode < b.mode; });
    return found;
}

std::optional<Direction> find_direction(const std::vector<Direction>& installed, std::string_view from,
                                        std::string_view to) {
    for (const auto& direction : installed) {
        if (direction.from == from && direction.to == to) return direction;
    }
    return std::nullopt;
}

std::vector<std::string> installed_languages(const std::vector<Direction>& installed) {
    std::vector<std::string> codes;
    for (const auto& direction : installed) {
        codes.push_back(direction.from);
        codes.push_back(direction.to);
    }
    // unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

}  // namespace ov_ane
