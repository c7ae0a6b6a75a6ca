#include "voxen/key.hpp"

namespace voxen {

util::Result<std::string, std::string> voxen_key(const settings::RandomSource& random) {
    return settings::service_key(&settings::Settings::voxen_key, random);
}

std::optional<std::string> stored_key() { return settings::stored_service_key(&settings::Settings::voxen_key); }

}  // namespace voxen
