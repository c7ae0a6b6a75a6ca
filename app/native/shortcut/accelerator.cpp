/*
 * Turns a shortcut text into modifier flags and an X keysym name. The text is split at each "+";
 * all parts but the last must be modifiers, and the last must be a key. The first part not
 * understood ends the parse with an error.
 */
#include "shortcut/accelerator.hpp"

#include <cctype>
#include <vector>

namespace shortcut {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool set_modifier(Accelerator& acc, std::string_view part) {
    const std::string name = lower(part);
    // The assignment is also the answer: it sets the flag and returns true. A repeated modifier,
    // or two names for the same one, changes nothing more.
    if (name == "super" || name == "cmd" || name == "command" || name == "meta") return acc.super = true;
    if (name == "shift") return acc.shift = true;
    if (name == "ctrl" || name == "control") return acc.control = true;
    if (name == "alt" || name == "option") return acc.alt = true;
    return false;
}

// The keysym name for a KeyboardEvent.code; empty when the code is not one we know.
std::string keysym_for(std::string_view code) {
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        return std::string(1, code[5]);
    }
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        // Letters map to the lowercase keysym, so "KeyA" gives "a"; shift is kept as a flag of its
        // own.
        return std::string(1, static_cast<char>(code[3] - 'A' + 'a'));
    }
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
        int n = 0;
        for (char c : code.substr(1)) {
            if (c < '0' || c > '9') return {};
            n = n * 10 + (c - '0');
        }
        // "F5" and "F12" pass unchanged. "F05" is refused for its leading zero, "F0" and "F13" for
        // their range.
        if (code[1] != '0' && n >= 1 && n <= 12) return std::string(code);
    }
    return {};
}

}  // namespace

util::Result<Accelerator, std::string> parse_accelerator(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto plus = text.find('+');
        // Without a further "+", `plus` is npos and substr takes the rest, so there is at least
        // one part, even for an empty text.
        parts.push_back(text.substr(0, plus));
        if (plus == std::string_view::npos) break;
        text.remove_prefix(plus + 1);
    }
    Accelerator acc;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // An empty part is no modifier: "super++KeyA" fails here.
        if (!set_modifier(acc, parts[i])) return util::err("unknown modifier \"" + std::string(parts[i]) + "\"");
    }
    acc.keysym = keysym_for(parts.back());
    if (acc.keysym.empty()) return util::err("unknown key \"" + std::string(parts.back()) + "\"");
    return acc;
}

}  // namespace shortcut
