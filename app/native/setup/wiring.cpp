#include "setup/wiring.hpp"

#include <future>
#include <memory>
#include <thread>

#include "browser/translate_server.hpp"
#include "platform/keep_awake.hpp"
#include "runtime/pools.hpp"
#include "update/feed_updater.hpp"
#include "update/self_update.hpp"

namespace setup {

Features wired_features() {
    Features f;
    f.restart_translate_server = [] { browser::restart_translate_server(); };
    f.stop_keep_awake = [] { platform::keep_awake_child::CHILD().stop(); };

    f.update_timer = [] {
        update::run_update_timer(
            [](std::chrono::seconds pause) {
                std::this_thread::sleep_for(pause);
                return true;
            },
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
    f.last_update_check_at = [] { return update::UPD_LAST_AT.load(); };
    f.start_focus_update_check = [] {
        runtime::spawn_blocking([] { update::auto_update_once("focus", update::now_seconds()); });
    };
    f.finish_updates = [] { update::finish_updates_at_exit(); };
    return f;
}

}  // namespace setup
