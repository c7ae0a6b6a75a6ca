#pragma once
// The compatibility API's key: made on this machine on first need and kept in the settings.

#include <cstdint>
#include <optional>
#include <string>

#include "settings/service_key.hpp"
#include "util/result.hpp"

namespace compat {

using settings::RandomSource;
using settings::read_urandom;

// The key for these bytes: 32 lower-case hex digits in groups 8-4-4-4-12 joined by "-", then ":fx"
// (39 characters; the suffix gives it the shape client libraries expect of a free-tier key).
std::string format_key(const std::uint8_t (&bytes)[16]);

// The stored key when it is non-empty, else a new one stored under the settings lock before it
// is returned. Fails with the random source's text or the settings' write error; then nothing
// is kept. Blocks; any thread.
util::Result<std::string, std::string> compat_key(const RandomSource& random = read_urandom);

// The stored key, or nothing when none (or "") is stored. Never makes one.
std::optional<std::string> stored_key();

}  // namespace compat
