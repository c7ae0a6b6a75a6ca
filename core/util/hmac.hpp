#pragma once
// Keyed proofs and secret comparisons (libsodium).

#include <cstddef>
#include <string>
#include <string_view>

namespace util {

// Lower-case hex of HMAC-SHA256 of `message` under `key`. Any thread.
std::string hmac_sha256_hex(std::string_view key, std::string_view message);

// `bytes` random bytes from the system's secure source, as lower-case hex. Any thread.
std::string random_hex(std::size_t bytes);

// Compares two secrets in a time that does not depend on where they differ (only on the length).
bool same_secret(std::string_view a, std::string_view b);

}  // namespace util
