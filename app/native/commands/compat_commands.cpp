/*
 * Switches the compatibility API and its relay on and off and reports their state. Both setters
 * save the settings first and touch the server only once the save has succeeded, so a failed save
 * leaves the server as it was.
 */
#include "commands/compat_commands.hpp"

#include "compat/info.hpp"
#include "compat/port.hpp"
#include "compat/relay_file.hpp"
#include "compat/server.hpp"
#include "settings/settings.hpp"

namespace commands {

// Every body but relay_status_cmd probes the port and may wait seconds for the server, so they
// run on the blocking pool.

void compat_api_status_cmd(Call call) {
    call.blocking([] { return compat::compat_port() == compat::PortState::Ours; });
}

void compat_api_info_cmd(Call call) {
    call.blocking([] { return compat::api_info(); });
}

void set_compat_api_cmd(Call call, bool enabled, bool lan) {
    call.blocking([enabled, lan]() -> util::Result<bool, std::string> {
        auto stored = settings::update_settings([&](settings::Settings& s) {
            s.compat_api = enabled;
            s.compat_lan = lan;
        });
        if (!stored) return util::err(stored.error());
        if (enabled) {
            if (auto started = compat::spawn_compat(); !started) return util::err(started.error());
            // Starting without an error is not enough: the port is probed again, and any state
            // other than Ours answers false.
            return compat::compat_port() == compat::PortState::Ours;
        }
        compat::stop_compat();
        // True here means the switch-off worked, since the port is no longer ours.
        return compat::compat_port() != compat::PortState::Ours;
    });
}

void set_compat_relay_cmd(Call call, bool enabled) {
    call.blocking([enabled]() -> util::Result<bool, std::string> {
        bool api_on = false;
        auto stored = settings::update_settings([&](settings::Settings& s) {
            s.compat_relay = enabled;
            // Remote access goes through the API, so it needs it running.
            if (enabled) s.compat_api = true;
            // Read inside the update, after the edit above, so it matches what is stored.
            // Switching the relay off leaves the API setting alone, and an unset one counts as
            // off, so nothing is spawned.
            api_on = s.compat_api.value_or(false);
        });
        if (!stored) return util::err(stored.error());
        if (api_on) {
            if (auto started = compat::spawn_compat(); !started) return util::err(started.error());
        }
        // Echoes the request, so false after switching off is a success; failures come back as
        // text.
        return enabled;
    });
}

void relay_status_cmd(Call call) {
    call.ok(compat::relay_status(settings::read_settings().compat_relay.value_or(false)));
}

}  // namespace commands
