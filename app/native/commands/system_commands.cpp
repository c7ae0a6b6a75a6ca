/*
 * Answers the pane and language requests before returning, and hands the keep-awake switch to a
 * blocking task whose result becomes the answer.
 */
#include "commands/system_commands.hpp"

#include "platform/keep_awake.hpp"
#include "platform/preferred_languages.hpp"
#include "platform/privacy_settings.hpp"

namespace commands {

void open_privacy_cmd(Call call, std::string pane) { call.ok(platform::open_privacy_pane(pane)); }

void system_language_cmd(Call call) { call.ok(platform::system_language()); }

void keep_awake_cmd(Call call, bool on) {
    call.blocking([on] { return platform::keep_awake_child::CHILD().set(on); });
}

}  // namespace commands
