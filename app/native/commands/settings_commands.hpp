#pragma once
// The page's two settings commands.

#include "commands/args.hpp"
#include "commands/call.hpp"
#include "settings/settings.hpp"

namespace commands {

// Answers the stored record (read_settings); if the reading task itself fails, the built-in
// defaults (not written). Never fails.
void get_settings_cmd(Call call);

// Stores the page's record merged with the stored one: empty or null keys (compat_key,
// voxen_key) keep the stored key, and langpacks always stays as stored. Answers null, or the
// write error.
void set_settings_cmd(Call call, settings::Settings incoming);

// The page's record whole, as an object or an array.
template <>
struct ArgReader<settings::Settings> {
    static util::Result<settings::Settings, std::string> read(const nlohmann::json& value) {
        return settings::from_json(value);
    }
};

}  // namespace commands
