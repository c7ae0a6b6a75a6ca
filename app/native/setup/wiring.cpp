#include "setup/wiring.hpp"

#include "browser/translate_server.hpp"
#include "platform/keep_awake.hpp"
#include "screen/worker.hpp"

namespace setup {

Features wired_features() {
    Features f;
    f.start_screen_worker = [] { screen::ScreenTranslate::start(); };
    f.screen_shortcut = [] { screen::toggle("hotkey", std::nullopt); };
    f.restart_translate_server = [] { browser::restart_translate_server(); };
    f.stop_keep_awake = [] { platform::keep_awake_child::CHILD().stop(); };
    f.stop_screen_worker = [] { screen::stop_worker(); };
    return f;
}

}  // namespace setup
