/*
 * Answers directly with ORVANE_VERSION, without using the blocking pool.
 */
#include "commands/app_commands.hpp"

namespace commands {

void app_version_cmd(Call call) { call.ok(ORVANE_VERSION); }

}  // namespace commands
