#pragma once
// The Apertium translation directions installed on this machine, named by the language codes
// the application uses (ISO 639-1 where one exists: "en", not Apertium's "eng").

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov_ane {

struct Direction {
    std::string from;  // application code, e.g. "en"
    std::string to;    // application code, e.g. "es"
    std::string mode;  // Apertium's mode name, e.g. "eng-spa"
};

// Apertium's code of a language as the application names it: "eng" -> "en", "nob" -> "nb";
// two-letter codes and codes without a two-letter form are kept.
std::string app_code(std::string_view apertium_code);

// The folder of Apertium's mode files: APERTIUM_DATADIR/modes, by default /usr/share/apertium/modes.
std::filesystem::path modes_folder();

// Every plain "xx-yy" mode of the folder (regional variants such as "eng-cat_valencia" and
// alternative chains such as "eco-es-fr" are left out), sorted by mode name.
std::vector<Direction> installed_directions(const std::filesystem::path& folder);

// The mode that translates `from` into `to`, if one is installed.
std::optional<Direction> find_direction(const std::vector<Direction>& installed, std::string_view from,
                                        std::string_view to);

// The application codes of every installed direction's languages, sorted, each once.
std::vector<std::string> installed_languages(const std::vector<Direction>& installed);

}  // namespace ov_ane
