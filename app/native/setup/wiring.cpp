#include "setup/wiring.hpp"

#include "account/renewal.hpp"
#include "browser/translate_server.hpp"
#include "compat/server.hpp"
#include "hotkey/hotkey.hpp"
#include "platform/keep_awake.hpp"
#include "process/spawn.hpp"
#include "screen/worker.hpp"
#include "runner/script_runner.hpp"
#include "runtime/service_threads.hpp"
#include "settings/settings.hpp"
#include "runtime/pools.hpp"
#include "speech/transcription.hpp"
#include "update/feed_updater.hpp"
#include "update/self_update.hpp"
#include "voxen/server.hpp"

#include <chrono>
#include <future>
#include <memory>

namespace setup {

namespace {
// Two copy presses at most this far apart bring the copied text to the window.
constexpr std::uint64_t kDoublePressMs = 400;
// How long quitting waits for setup's threads. Their network waits are bounded, but a keyring
// lookup waits on its service for as long as that takes (an unlock prompt, say); past this the
// process ends without them.
constexpr std::chrono::seconds kThreadPatience{2};
}  // namespace

Features wired_features(const ShellServices& shell) {
    Features f;
    f.refresh_account = [] { account::refresh_on_start(); };
    f.compat_api_enabled = [] { return settings::read_settings().compat_api.value_or(false); };
    // The readiness wait could hold the window for seconds: the start runs on a thread of
    // setup's, and the exit handler's stop ends that wait.
    f.spawn_compat = [] { runtime::services().spawn([] { static_cast<void>(compat::spawn_compat()); }); };
    f.stop_compat = [] { compat::stop_compat(); };
    if (hotkey::Desktop* desktop = shell.hotkey_desktop) {
        f.spawn_hotkey = [desktop] { hotkey::spawn(*desktop, kDoublePressMs); };
    }
    f.speech_prefetch = [] { speech::speech_prefetch(); };
    // A copy left from an earlier run (or started by hand) gives way to one with this build's
    // executable and the current key; a failure leaves the page to start it.
    f.restart_voxen = [] {
        voxen::stop_voxen();
        static_cast<void>(voxen::spawn_voxen());
    };
    f.stop_voxen = [] { voxen::stop_voxen(); };
    f.restart_translate_server = [] { browser::restart_translate_server(); };
    f.stop_keep_awake = [] { platform::keep_awake_child::CHILD().stop(); };
    f.stop_jobs = [] { runner::stop_running_jobs(); };
    f.start_screen_worker = [] { screen::ScreenTranslate::start(); };
    f.screen_shortcut = [] { screen::toggle("hotkey", std::nullopt); };
    f.stop_screen_worker = [] { screen::stop_worker(); };
    f.stop_translate_server = [] { browser::stop_started_translate_server(); };
    f.join_threads = [] { runtime::services().stop(kThreadPatience); };
    f.stop_helpers = [] { process::stop_all_groups(std::chrono::seconds(1)); };

    f.update_timer = [] {
        update::run_update_timer(
            [](std::chrono::seconds pause) { return runtime::services().pause(pause); },
            [] {
                // The check's network wait runs on the blocking pool; this thread waits for it.
                auto finished = std::make_shared<std::promise<void>>();
                auto done = finished->get_future();
                runtime::spawn_blocking([finished] {
                    // The timer lives on whatever happens to one check.
                    struct Signal {
                        std::promise<void>& promise;
                        ~Signal() { promise.set_value(); }
                    } signal{*finished};
                    update::auto_update_once("launch/timer", update::now_seconds());
                });
                done.wait();
            });
    };
    f.claim_update_check = [](std::uint64_t now, std::uint64_t interval) { return update::claim_check(now, interval); };
    f.start_focus_update_check = [] {
        runtime::spawn_blocking([] { update::auto_update_once("focus", update::now_seconds()); });
    };
    f.finish_updates = [] { update::finish_updates_at_exit(); };
    return f;
}

}  // namespace setup
