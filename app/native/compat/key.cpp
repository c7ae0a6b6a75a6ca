/*
 * Binds the shared service-key code to the compat_key settings field, passing format_key along to
 * shape a newly made key.
 */
#include "compat/key.hpp"

namespace compat {

std::string format_key(const std::uint8_t (&bytes)[16]) { return settings::hex_groups(bytes) + ":fx"; }

util::Result<std::string, std::string> compat_key(const RandomSource& random) {
    return settings::service_key(&settings::Settings::compat_key, random, format_key);
}

std::optional<std::string> stored_key() { return settings::stored_service_key(&settings::Settings::compat_key); }

}  // namespace compat
