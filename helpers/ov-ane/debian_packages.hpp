#pragma once
// The Debian packages that carry Apertium language pairs, and which translation directions
// each one brings.

#include <optional>
#include <string>
#include <string_view>

namespace ov_ane {

// The Debian package that installs the mode translating `from` into `to` (application codes),
// e.g. "apertium-eng-spa" for en -> es; nothing when no package of ours brings that direction.
// Several packages bring only one direction (apertium-es-ro: Romanian into Spanish).
std::optional<std::string> package_for(std::string_view from, std::string_view to);

// True when dpkg lists the package as installed on this machine.
bool package_installed(std::string_view package);

}  // namespace ov_ane
