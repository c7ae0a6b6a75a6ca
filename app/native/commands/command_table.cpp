// Every command the page can call, in one place. A row names the command, where it runs, and
// its body with the keys of the body's arguments in order (see commands/command.hpp):
//
//   main      to completion on the thread that delivers page calls, before dispatch returns;
//   async     on the async runtime;
//   blocking  on the async runtime, handing its waiting work to the blocking pool.
//
// A name that has no row here is answered "Command {name} not found".

#include "commands/account_commands.hpp"
#include "commands/app_commands.hpp"
#include "commands/browser_commands.hpp"
#include "commands/command.hpp"
#include "commands/compat_commands.hpp"
#include "commands/document_commands.hpp"
#include "commands/engine_commands.hpp"
#include "commands/model_commands.hpp"
#include "commands/pick_commands.hpp"
#include "commands/screen_commands.hpp"
#include "commands/settings_commands.hpp"
#include "commands/speech_commands.hpp"
#include "commands/system_commands.hpp"
#include "commands/text_commands.hpp"
#include "commands/update_commands.hpp"
#include "commands/voxen_commands.hpp"

namespace commands {

const std::vector<Command>& command_table() {
    static const auto* table = new std::vector<Command>{
        // Text translation and the translation route.
        command("translate_cmd", Runs::blocking, translate_cmd, "text", "target", "model"),
        command("detect_lang_cmd", Runs::blocking, detect_lang_cmd, "text"),
        command("engine_languages_cmd", Runs::blocking, engine_languages_cmd, "ane"),
        command("set_engine_cmd", Runs::blocking, set_engine_cmd, "ane"),
        command("engine_status_cmd", Runs::blocking, engine_status_cmd),
        command("get_backend_cmd", Runs::blocking, get_backend_cmd),
        command("set_backend_cmd", Runs::blocking, set_backend_cmd, "backend"),
        command("default_model_cmd", Runs::blocking, default_model_cmd),
        command("list_models_cmd", Runs::blocking, list_models_cmd),
        command("server_status_cmd", Runs::blocking, server_status_cmd),

        // Local models and on-device language packs.
        command("check_models_cmd", Runs::blocking, check_models_cmd),
        command("install_models_cmd", Runs::blocking, install_models_cmd),
        command("prepare_pair_cmd", Runs::blocking, prepare_pair_cmd, "src", "tgt"),
        command("prepare_langpacks_cmd", Runs::blocking, prepare_langpacks_cmd, "langs"),
        command("langpacks_cmd", Runs::blocking, langpacks_cmd),

        // Desktop services.
        command("open_privacy_cmd", Runs::main, open_privacy_cmd, "pane"),
        command("system_language_cmd", Runs::main, system_language_cmd),
        command("keep_awake_cmd", Runs::blocking, keep_awake_cmd, "on"),

        // Web links and web-page translation.
        command("open_url_cmd", Runs::async, open_url_cmd, "url"),
        command("open_web_cmd", Runs::async, open_web_cmd, "url", "target"),
        command("open_browse_cmd", Runs::async, open_browse_cmd, "url"),

        // The compatibility API and its relay.
        command("compat_api_status_cmd", Runs::blocking, compat_api_status_cmd),
        command("compat_api_info_cmd", Runs::blocking, compat_api_info_cmd),
        command("set_compat_api_cmd", Runs::blocking, set_compat_api_cmd, "enabled", "lan"),
        command("set_compat_relay_cmd", Runs::blocking, set_compat_relay_cmd, "enabled"),
        command("relay_status_cmd", Runs::async, relay_status_cmd),

        // Documents and pictures.
        command("pick_pdf_cmd", Runs::async, pick_pdf_cmd),
        command("pick_image_cmd", Runs::async, pick_image_cmd),
        command("translate_document_cmd", Runs::blocking, translate_document_cmd, "path", "target", "useVl"),
        command("translate_image_cmd", Runs::blocking, translate_image_cmd, "path", "target", "useVl"),

        // Screen areas.
        command("screen_translate_cmd", Runs::async, screen_translate_cmd, "target"),

        // Speech output.
        command("pick_folder_cmd", Runs::async, pick_folder_cmd),

        // Transcription, dictation and speech output.
        command("pick_audio_cmd", Runs::async, pick_audio_cmd),
        command("pick_voice_cmd", Runs::async, pick_voice_cmd),
        command("transcribe_cmd", Runs::blocking, transcribe_cmd, "path", "lang", "timeoutSecs"),
        command("asr_models_cmd", Runs::blocking, asr_models_cmd),
        command("mic_start_cmd", Runs::blocking, mic_start_cmd),
        command("mic_stop_cmd", Runs::blocking, mic_stop_cmd),
        command("speak_cmd", Runs::blocking, speak_cmd, "text", "lang", "engine", "voiceRef"),

        // The Voxen server.
        command("voxen_info_cmd", Runs::blocking, voxen_info_cmd),
        command("voxen_start_cmd", Runs::blocking, voxen_start_cmd),

        // Settings.
        command("get_settings_cmd", Runs::blocking, get_settings_cmd),
        command("set_settings_cmd", Runs::blocking, set_settings_cmd, "settings"),

        // The account, the online switch and the page's secrets in the keyring.
        command("account_status_cmd", Runs::blocking, account_status_cmd),
        command("account_login_cmd", Runs::blocking, account_login_cmd, "identifier", "password"),
        command("account_register_cmd", Runs::blocking, account_register_cmd, "email", "password"),
        command("account_logout_cmd", Runs::blocking, account_logout_cmd),
        command("account_logout_all_cmd", Runs::blocking, account_logout_all_cmd),
        command("set_online_enabled_cmd", Runs::blocking, set_online_enabled_cmd, "enabled"),
        command("account_signin_start_cmd", Runs::blocking, account_signin_start_cmd),
        command("account_signin_poll_cmd", Runs::blocking, account_signin_poll_cmd, "flow"),
        command("account_providers_cmd", Runs::blocking, account_providers_cmd),
        command("secret_get_cmd", Runs::blocking, secret_get_cmd, "item"),
        command("secret_set_cmd", Runs::blocking, secret_set_cmd, "item", "value"),

        // The application.
        command("app_version_cmd", Runs::main, app_version_cmd),

        // Self-update.
        command("update_check_cmd", Runs::blocking, update_check_cmd),
        command("update_install_cmd", Runs::blocking, update_install_cmd),
        command("update_status_cmd", Runs::main, update_status_cmd),
        command("update_bar_shown_cmd", Runs::main, update_bar_shown_cmd, "version"),
        command("update_restart_cmd", Runs::main, update_restart_cmd),
    };
    return *table;
}

}  // namespace commands
