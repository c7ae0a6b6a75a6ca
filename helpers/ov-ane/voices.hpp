#pragma once
// The espeak-ng voice that speaks a language code.

#include <optional>
#include <string>
#include <string_view>

namespace ov_ane {

struct Voice {
    // What espeak-ng takes after -v ("fr-fr").
    std::string id;
    // Its name as people read it ("French (France)").
    std::string name;
};

// Picks from the text `espeak-ng --voices` prints: the code's own entry, else the entry a small
// table names for codes espeak-ng spells otherwise (zh is Mandarin, no is Bokmål, …), else the
// first regional entry of the code ("xx-…"). Nothing: no voice speaks the language.
std::optional<Voice> voice_for(std::string_view code, std::string_view voice_list);

// The same against the installed espeak-ng; nothing also when espeak-ng cannot be run.
std::optional<Voice> installed_voice_for(std::string_view code);

}  // namespace ov_ane
