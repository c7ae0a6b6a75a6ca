#pragma once
// The features of this build, plugged into setup and exit.

#include "hotkey/hotkey.hpp"
#include "setup/features.hpp"

namespace setup {

// What the desktop shell lends to the features. Each must live as long as the process; a
// feature whose piece is missing is left out.
struct ShellServices {
    hotkey::Desktop* hotkey_desktop = nullptr;
};

Features wired_features(const ShellServices& shell = {});

}  // namespace setup
