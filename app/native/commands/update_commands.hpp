#pragma once
// The page's update commands: check, install, restart, the update bar's log line and the
// last line of the updater log.

#include <string>

#include "commands/call.hpp"

namespace commands {

// Stamps the check time and checks ("ui"); answers the new version or null. No event.
void update_check_cmd(Call call);
// Checks, downloads with "update-progress" events, verifies and installs; answers the version.
void update_install_cmd(Call call);
// The last line of the updater log; "" before the first.
void update_status_cmd(Call call);
// Logs "[ui] update bar shown {version}"; answers null.
void update_bar_shown_cmd(Call call, std::string version);
// Quits and starts the application again from its folder; answers only when it cannot.
void update_restart_cmd(Call call);

}  // namespace commands
