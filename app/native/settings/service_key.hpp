#pragma once
// Keys of the local services (the compatibility API, Voxen): 16 random bytes made on this
// machine on first need and kept in the settings from then on.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "settings/settings.hpp"
#include "util/result.hpp"

namespace settings {

// Fills 16 bytes or fails with the text to show.
using RandomSource = std::function<util::Result<void, std::string>(std::uint8_t (&bytes)[16])>;

// 16 bytes from /dev/urandom; "could not read /dev/urandom: {}" with the system's text.
util::Result<void, std::string> read_urandom(std::uint8_t (&bytes)[16]);

// 32 lower-case hex digits of the bytes in groups 8-4-4-4-12 joined by "-" (36 characters).
std::string hex_groups(const std::uint8_t (&bytes)[16]);

// Which settings field holds a service's key.
using KeyField = std::optional<std::string> Settings::*;

// The stored key when it is non-empty, else nothing. Never makes one.
std::optional<std::string> stored_service_key(KeyField field);

// The stored key when it is non-empty (whatever its shape), else `format` of fresh bytes, looked
// at, made and stored under the settings lock, so that two first calls at once agree on one key.
// Fails with the random source's text or the settings' error; then nothing is kept. Blocks; any
// thread.
util::Result<std::string, std::string> service_key(
    KeyField field, const RandomSource& random,
    const std::function<std::string(const std::uint8_t (&bytes)[16])>& format = hex_groups);

}  // namespace settings
