/*
 * Wraps libsodium's HMAC-SHA256, random bytes and constant-time comparison for std::string
 * callers. The first two go through ready() before they touch the library; when set-up fails,
 * hmac_sha256_hex returns an empty string, while random_hex ends the process.
 */
#include "util/hmac.hpp"

#include <sodium.h>

#include <cstdlib>

namespace util {

namespace {

// libsodium must be set up once before use; sodium_init is safe to call again and from threads.
bool ready() { return sodium_init() >= 0; }

}  // namespace

std::string hmac_sha256_hex(std::string_view key, std::string_view message) {
    if (!ready()) return {};
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    // Two digits for each byte and a terminating zero: a 32-byte MAC needs 65 characters.
    char hex[sizeof mac * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return hex;
}

std::string random_hex(std::size_t bytes) {
    if (!ready()) std::abort();
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex also writes a terminating zero, which pop_back removes: 16 bytes take 33
    // characters here and 32 are returned.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    hex.pop_back();
    return hex;
}

bool same_secret(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace util
