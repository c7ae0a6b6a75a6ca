#pragma once
// The two online endpoints the account brings. They name the access token by reference, never
// by value.

#include <vector>

#include "config/config.hpp"

namespace account {

// "Dovrel Seoul" and "Dovrel relay", in that order, keyed with the token reference.
std::vector<config::Endpoint> endpoints();

}  // namespace account
