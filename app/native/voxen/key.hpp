#pragma once
// The Voxen server's key: made on this machine on first need and kept in the settings.

#include <optional>
#include <string>

#include "settings/service_key.hpp"
#include "util/result.hpp"

namespace voxen {

// The stored `voxen_key` when it is non-empty (whatever its shape), else a new one (16 random
// bytes as 8-4-4-4-12 lower-case hex) made and stored under the settings lock. Fails with the
// random source's text or the settings' write error; then nothing is kept. Blocks; any thread.
util::Result<std::string, std::string> voxen_key(const settings::RandomSource& random = settings::read_urandom);

// The stored key, or nothing when none (or "") is stored. Never makes one.
std::optional<std::string> stored_key();

}  // namespace voxen
