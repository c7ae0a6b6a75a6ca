#include "setup/wiring.hpp"

#include "browser/translate_server.hpp"
#include "platform/keep_awake.hpp"
#include "speech/transcription.hpp"

namespace setup {

Features wired_features() {
    Features f;
    f.speech_prefetch = [] { speech::speech_prefetch(); };
    f.restart_translate_server = [] { browser::restart_translate_server(); };
    f.stop_keep_awake = [] { platform::keep_awake_child::CHILD().stop(); };
    return f;
}

}  // namespace setup
