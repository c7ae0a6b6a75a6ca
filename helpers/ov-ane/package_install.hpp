#pragma once
// Installing Debian packages of language pairs the way the desktop does: through PackageKit's
// `pkcon install -y`, which asks the desktop's authorisation agent, or through
// `apt-get install -y` when this helper runs as root. Programs are started from argument
// lists (never through a shell) and the names come only from our own package table.
//
// Test switches: OV_PKCON and OV_APT_GET name stand-ins for /usr/bin/pkcon and
// /usr/bin/apt-get. A stand-in apt-get needs no administrator rights (it installs nothing).

#include <string>
#include <vector>

#include "util/result.hpp"

namespace ov_ane {

// Installs the packages and waits (no time limit: the user may take a while to authorise).
// Fails with one line saying why: the user refused or the tool failed (its last message), or
// no tool can be used here.
util::Result<void, std::string> install_packages(const std::vector<std::string>& packages);

}  // namespace ov_ane
