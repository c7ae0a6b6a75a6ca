/*
 * Reads minisign key and signature files and checks an open package against them. The two parsers
 * check line counts, prefixes and decoded lengths before copying bytes into fixed arrays, so
 * verify_file can work on fields of known size. It hashes the package in pieces, then verifies two
 * signatures with the same key: one over the hash, one over the first signature plus the trusted
 * comment.
 */
#include "update/minisign.hpp"

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The static runs sodium_init once, even with several threads arriving together. It returns 1 when
// the library was already set up, hence the test for 0 or more.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // Four characters carry three bytes, and the extra 3 covers an incomplete last group: 56
    // characters get room for 45 bytes, then shrink to the decoded length.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // No characters are set to be skipped, so a space or line end inside the text stops decoding.
    // With an end pointer given, libsodium can succeed on just the front part, so the end is
    // compared as well.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// The file's lines without their line ends (a "\r" before "\n" included).
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> lines;
    // A final line end adds no empty line: "a\nb\n" gives two lines.
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Reads N bytes whatever the source holds, so callers check the decoded length first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::uint8_t* from) {
    std::memcpy(to.data(), from, N);
}

}  // namespace

util::Result<PublicKey, std::string> parse_public_key(std::string_view base64_of_file) {
    if (!sodium_ready()) return util::err(std::string("libsodium cannot start"));
    // Base64 is undone twice: here for the whole file, below for its key line.
    auto file = decode_base64(base64_of_file);
    if (!file) return util::err(std::string("public key: not base64 text"));
    const std::string text(file->begin(), file->end());
    auto lines = lines_of(text);
    if (lines.size() < 2 || !lines[0].starts_with(kUntrusted))
        return util::err(std::string("public key: not a minisign public-key file"));
    auto raw = decode_base64(lines[1]);
    if (!raw) return util::err(std::string("public key: bad base64 in its key line"));
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which gives the offsets 2 and 10
    // below.
    if (raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
        return util::err(std::string("public key: not an Ed25519 minisign key"));
    PublicKey key;
    copy_into(key.key_id, raw->data() + 2);
    copy_into(key.key, raw->data() + 10);
    return key;
}

util::Result<Signature, std::string> parse_signature(std::string_view file_text) {
    if (!sodium_ready()) return util::err(std::string("libsodium cannot start"));
    auto lines = lines_of(file_text);
    if (lines.size() < 4) return util::err(std::string("signature: missing lines"));
    if (!lines[0].starts_with(kUntrusted)) return util::err(std::string("signature: no untrusted comment line"));
    if (!lines[2].starts_with(kTrusted)) return util::err(std::string("signature: no trusted comment line"));

    auto line = decode_base64(lines[1]);
    if (!line) return util::err(std::string("signature: bad base64 in its signature line"));
    // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
    if (line->size() != 74) return util::err(std::string("signature: its signature line has the wrong length"));
    Signature sig;
    copy_into(sig.algorithm, line->data());
    const bool prehashed = sig.algorithm[0] == 'E' && sig.algorithm[1] == 'D';
    const bool legacy = sig.algorithm[0] == 'E' && sig.algorithm[1] == 'd';
    // The legacy form passes here and is refused in verify_file, with a message of its own.
    if (!prehashed && !legacy) return util::err(std::string("signature: unknown algorithm"));
    copy_into(sig.key_id, line->data() + 2);
    copy_into(sig.signature, line->data() + 10);

    // Kept byte for byte, since the global signature covers this text; a changed space would make
    // it fail.
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = decode_base64(lines[3]);
    if (!global) return util::err(std::string("signature: bad base64 in its global signature"));
    if (global->size() != 64) return util::err(std::string("signature: its global signature has the wrong length"));
    copy_into(sig.global_signature, global->data());
    return sig;
}

util::Result<void, std::string> verify_file(int fd, const Signature& signature, const PublicKey& key) {
    if (!sodium_ready()) return util::err(std::string("libsodium cannot start"));
    // Compared first, so a package signed with a different key gets a clearer message than a
    // failed match.
    if (signature.key_id != key.key_id) return util::err(std::string("signature: made with another key"));
    // The second letter is enough, as parse_signature lets through only "ED" and "Ed".
    if (signature.algorithm[1] != 'D') return util::err(std::string("signature: the legacy form is not accepted"));

    crypto_generichash_blake2b_state state;
    crypto_generichash_blake2b_init(&state, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
    std::vector<std::uint8_t> buffer(1 << 16);
    // pread takes its own offset, so the descriptor's position, left at the end by the download,
    // neither matters nor moves.
    for (off_t offset = 0;;) {
        ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        // An interrupted read is repeated at the same offset, so no bytes are skipped or hashed
        // twice.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return util::err("signature: cannot read the package: " + std::string(std::strerror(errno)));
        if (n == 0) break;
        crypto_generichash_blake2b_update(&state, buffer.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    std::array<std::uint8_t, crypto_generichash_blake2b_BYTES_MAX> hash{};
    crypto_generichash_blake2b_final(&state, hash.data(), hash.size());

    // The signed message is the 64-byte hash, not the package itself.
    if (crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) != 0)
        return util::err(std::string("signature: does not match the package"));

    // Rebuilds the message in signing order: a comment of 3 bytes gives 64 + 3 = 67. This ties the
    // comment to this one signature, so it cannot be moved to another package.
    std::vector<std::uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), signed_comment.data(), signed_comment.size(),
                                    key.key.data()) != 0)
        return util::err(std::string("signature: the trusted comment does not verify"));
    return {};
}

}  // namespace update
