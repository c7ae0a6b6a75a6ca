#include "commands/voxen_commands.hpp"

#include "voxen/server.hpp"

namespace commands {

// Both probe the port and may wait seconds for the server, so they run on the blocking pool.

void voxen_info_cmd(Call call) {
    call.blocking([] { return voxen::voxen_info(); });
}

void voxen_start_cmd(Call call) {
    call.blocking([] { return voxen::spawn_voxen(); });
}

}  // namespace commands
