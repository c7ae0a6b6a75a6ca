#pragma once
// The Debian packages that carry Apertium language pairs, and what a pair's state is here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apertium_pairs.hpp"

namespace ov_ane {

// The Debian package whose pair joins the two languages (either order), e.g.
// "apertium-eng-spa" for en and es; nothing when Debian has none.
std::optional<std::string> package_for(std::string_view a, std::string_view b);

// True when dpkg lists the package as installed on this machine.
bool package_installed(std::string_view package);

enum class PairState {
    Installed,    // the direction is installed
    Available,    // a Debian package that is not installed provides it
    Unsupported,  // nothing installable provides it
};

struct DirectionState {
    PairState state = PairState::Unsupported;
    std::string package;  // set for Available
};

DirectionState direction_state(const std::vector<Direction>& installed, std::string_view from, std::string_view to);

}  // namespace ov_ane
