#pragma once
// Minisign keys and signatures, and the check of a package against them (Ed25519 through
// libsodium). Only the prehashed form ("ED": the signature covers the BLAKE2b-512 hash of the
// file) is accepted; the legacy form that signs the raw file is refused.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace update {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    // "ED" (prehashed) or "Ed" (legacy).
    std::array<std::uint8_t, 2> algorithm{};
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    // The text after "trusted comment: ".
    std::string trusted_comment;
    // Covers `signature` followed by the trusted comment.
    std::array<std::uint8_t, 64> global_signature{};
};

// The build setting's form: base64 of a whole minisign .pub file (an untrusted comment line,
// then the base64 line of "Ed", the key id and the key). The error says what is wrong.
util::Result<PublicKey, std::string> parse_public_key(std::string_view base64_of_file);

// A whole .minisig file: untrusted comment, signature line, trusted comment, global signature.
util::Result<Signature, std::string> parse_signature(std::string_view file_text);

// Checks the package held by the open file `fd` (read from its start) against `signature`
// and `key`: the key ids match, the form is the prehashed one, the hash's signature and the
// trusted comment's signature both verify. The error says which check failed. Any thread.
util::Result<void, std::string> verify_file(int fd, const Signature& signature, const PublicKey& key);

}  // namespace update
