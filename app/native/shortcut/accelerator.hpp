#pragma once
// Global shortcut texts such as "super+shift+Digit6": modifiers and one key, joined by "+".
// Keys use the names of the web's KeyboardEvent.code (Digit0-9, KeyA-Z, F1-F12).

#include <string>
#include <string_view>

#include "util/result.hpp"

namespace shortcut {

struct Accelerator {
    bool super = false;
    bool shift = false;
    bool control = false;
    bool alt = false;
    // The X keysym name of the key ("6", "a", "F5").
    std::string keysym;

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Modifier names are case-insensitive ("super", "cmd", "command", "meta", "shift", "ctrl",
// "control", "alt", "option"); exactly one key, last. The error names the part not understood.
util::Result<Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace shortcut
