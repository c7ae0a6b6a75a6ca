#pragma once
// The page's commands of the Voxen server (voxen/).

#include "commands/call.hpp"

namespace commands {

// {"key", "running", "url"} (voxen/server.hpp), or the key's failure.
void voxen_info_cmd(Call call);

// Starts the server unless ours answers; null, or the failure's text.
void voxen_start_cmd(Call call);

}  // namespace commands
