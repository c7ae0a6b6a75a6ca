#include "compat/relay_file.hpp"

#include "settings/settings.hpp"
#include "util/file_io.hpp"

namespace compat {

std::filesystem::path relay_file_path() { return settings::settings_path().parent_path() / "relay.json"; }

nlohmann::ordered_json relay_status(bool enabled) {
    nlohmann::ordered_json status = nlohmann::ordered_json::object();
    if (auto text = util::read_file(relay_file_path())) {
        auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false);
        if (parsed.is_object()) status = std::move(parsed);
    }
    status["enabled"] = enabled;
    return status;
}

}  // namespace compat
