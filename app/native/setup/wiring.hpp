#pragma once
// The features of this build, plugged into setup and exit.

#include "setup/features.hpp"

namespace setup {

Features wired_features();

}  // namespace setup
