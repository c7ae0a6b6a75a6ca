#include "setup/wiring.hpp"

#include "account/renewal.hpp"
#include "browser/translate_server.hpp"
#include "compat/server.hpp"
#include "platform/keep_awake.hpp"
#include "process/spawn.hpp"
#include "settings/settings.hpp"
#include "voxen/server.hpp"

#include <chrono>
#include <thread>

namespace setup {

Features wired_features() {
    Features f;
    f.refresh_account = [] { account::refresh_on_start(); };
    f.compat_api_enabled = [] { return settings::read_settings().compat_api.value_or(false); };
    // The readiness wait could hold the window for seconds: the start runs on its own thread,
    // and the exit handler's stop ends that wait.
    f.spawn_compat = [] { std::thread([] { static_cast<void>(compat::spawn_compat()); }).detach(); };
    f.stop_compat = [] { compat::stop_compat(); };
    // A copy left from an earlier run (or started by hand) gives way to one with this build's
    // executable and the current key; a failure leaves the page to start it.
    f.restart_voxen = [] {
        voxen::stop_voxen();
        static_cast<void>(voxen::spawn_voxen());
    };
    f.stop_voxen = [] { voxen::stop_voxen(); };
    f.restart_translate_server = [] { browser::restart_translate_server(); };
    f.stop_keep_awake = [] { platform::keep_awake_child::CHILD().stop(); };
    f.stop_translate_server = [] { browser::stop_started_translate_server(); };
    f.stop_helpers = [] { process::stop_all_groups(std::chrono::seconds(1)); };
    return f;
}

}  // namespace setup
