#include "setup/wiring.hpp"

#include "browser/translate_server.hpp"
#include "hotkey/hotkey.hpp"
#include "platform/keep_awake.hpp"

namespace setup {

namespace {
// Two copy presses at most this far apart bring the copied text to the window.
constexpr std::uint64_t kDoublePressMs = 400;
}  // namespace

Features wired_features(const ShellServices& shell) {
    Features f;
    if (hotkey::Desktop* desktop = shell.hotkey_desktop) {
        f.spawn_hotkey = [desktop] { hotkey::spawn(*desktop, kDoublePressMs); };
    }
    f.restart_translate_server = [] { browser::restart_translate_server(); };
    f.stop_keep_awake = [] { platform::keep_awake_child::CHILD().stop(); };
    return f;
}

}  // namespace setup
