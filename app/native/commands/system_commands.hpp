#pragma once
// The desktop services: permission settings pages, the preferred language, keep-awake.

#include <string>

#include "commands/call.hpp"

namespace commands {

// Opens the settings page for "accessibility", "screen" or "input" and answers null at once.
// Fails with "unknown pane", when the desktop has no such page, or with the system's error
// text when the settings program cannot be started. Runs on the main thread.
void open_privacy_cmd(Call call, std::string pane);

// The first preferred language tag of the system ("fr-FR"), "" when there is none. Runs on
// the main thread; never fails.
void system_language_cmd(Call call);

// Switches keep-awake on (a fresh inhibitor) or off; null, or the keep-awake error.
void keep_awake_cmd(Call call, bool on);

}  // namespace commands
