#include "commands/settings_commands.hpp"

namespace commands {

namespace {

// A key created by the application (compat_key, voxen_key) survives a page that sends an
// older or emptied copy of the record.
void keep_stored_key(std::optional<std::string>& incoming, const std::optional<std::string>& stored) {
    if (!incoming || incoming->empty()) incoming = stored;
}

}  // namespace

void get_settings_cmd(Call call) {
    call.blocking([] { return settings::read_settings(); },
                  [](const std::string&) { return settings::default_settings(); });
}

void set_settings_cmd(Call call, settings::Settings incoming) {
    call.blocking([incoming = std::move(incoming)] {
        return settings::update_settings([&](settings::Settings& stored) {
            settings::Settings merged = incoming;
            keep_stored_key(merged.compat_key, stored.compat_key);
            keep_stored_key(merged.voxen_key, stored.voxen_key);
            merged.langpacks = stored.langpacks;
            stored = std::move(merged);
        });
    });
}

}  // namespace commands
