/*
 * Gives a service its key, from the settings or freshly made. service_key first tries a plain read
 * and goes through update_settings, which rewrites the file, only when that finds no key. The
 * pointer to member lets one code path serve whichever field the caller names.
 */
#include "settings/service_key.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace settings {

util::Result<void, std::string> read_urandom(std::uint8_t (&bytes)[16]) {
    std::FILE* file = std::fopen("/dev/urandom", "rb");
    if (file == nullptr) return util::err("could not read /dev/urandom: " + std::string(std::strerror(errno)));
    // A short read at end of file sets no errno, so a stale value would name the wrong cause.
    errno = 0;
    std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    int saved = errno;
    std::fclose(file);
    if (got != sizeof bytes) {
        return util::err("could not read /dev/urandom: " +
                         std::string(saved != 0 ? std::strerror(saved) : "unexpected end of file"));
    }
    return {};
}

std::string hex_groups(const std::uint8_t (&bytes)[16]) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : bytes) {
        // High half first: byte 0x3f gives "3f".
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12);
}

std::optional<std::string> stored_service_key(KeyField field) {
    auto key = read_settings().*field;
    if (!key || key->empty()) return std::nullopt;
    return key;
}

util::Result<std::string, std::string> service_key(
    KeyField field, const RandomSource& random,
    const std::function<std::string(const std::uint8_t (&bytes)[16])>& format) {
    if (auto kept = stored_service_key(field)) return *kept;
    std::string key;
    // Marks a key that exists only in the edited record: if the write then fails, it must not be
    // given out, since the next call would make a different one.
    bool made = false;
    std::optional<std::string> failure;
    auto updated = update_settings([&](Settings& s) {
        auto& stored = s.*field;
        // Another thread may have stored a key since the first look.
        if (stored && !stored->empty()) {
            key = *stored;
            return;
        }
        std::uint8_t bytes[16]{};
        if (auto got = random(bytes); !got) {
            // The callback returns nothing, so the failure is carried out here and the record
            // stays unchanged.
            failure = got.error();
            return;
        }
        key = format(bytes);
        stored = key;
        made = true;
    });
    if (failure) return util::err(*failure);
    // A key that another thread stored in between is returned even if this rewrite failed.
    if (!updated && (made || key.empty())) return util::err(updated.error());
    return key;
}

}  // namespace settings
