#include "compat/key.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "settings/settings.hpp"

namespace compat {

util::Result<void, std::string> read_urandom(std::uint8_t (&bytes)[16]) {
    std::FILE* file = std::fopen("/dev/urandom", "rb");
    if (file == nullptr) return util::err("could not read /dev/urandom: " + std::string(std::strerror(errno)));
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

std::string format_key(const std::uint8_t (&bytes)[16]) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : bytes) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xf];
    }
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20, 12) + ":fx";
}

util::Result<std::string, std::string> compat_key(const RandomSource& random) {
    if (auto kept = stored_key()) return *kept;
    std::string key;
    bool made = false;
    std::optional<std::string> failure;
    // Looked at and made under the settings lock, so two first calls at once agree on one key.
    auto updated = settings::update_settings([&](settings::Settings& s) {
        if (s.compat_key && !s.compat_key->empty()) {
            key = *s.compat_key;
            return;
        }
        std::uint8_t bytes[16]{};
        if (auto got = random(bytes); !got) {
            failure = got.error();
            return;
        }
        key = format_key(bytes);
        s.compat_key = key;
        made = true;
    });
    if (failure) return util::err(*failure);
    // A key that another thread stored in between is returned even if this rewrite failed.
    if (!updated && made) return util::err(updated.error());
    if (!updated && key.empty()) return util::err(updated.error());
    return key;
}

std::optional<std::string> stored_key() {
    auto key = settings::read_settings().compat_key;
    if (!key || key->empty()) return std::nullopt;
    return key;
}

}  // namespace compat
