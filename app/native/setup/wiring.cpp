#include "setup/wiring.hpp"

#include "account/renewal.hpp"
#include "browser/translate_server.hpp"
#include "platform/keep_awake.hpp"
#include "process/spawn.hpp"

#include <chrono>

namespace setup {

Features wired_features() {
    Features f;
    f.refresh_account = [] { account::refresh_on_start(); };
    f.restart_translate_server = [] { browser::restart_translate_server(); };
    f.stop_keep_awake = [] { platform::keep_awake_child::CHILD().stop(); };
    f.stop_translate_server = [] { browser::stop_started_translate_server(); };
    f.stop_helpers = [] { process::stop_all_groups(std::chrono::seconds(1)); };
    return f;
}

}  // namespace setup
