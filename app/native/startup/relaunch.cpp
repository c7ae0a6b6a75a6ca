#include "startup/relaunch.hpp"

#include "process/spawn.hpp"

namespace startup {

std::vector<std::string> relaunch_command(const std::filesystem::path& executable) {
    return {"/bin/sh", "-c", "sleep 1; exec \"$0\"", executable.string()};
}

util::Result<pid_t, std::string> relaunch(const std::filesystem::path& executable) {
    // All three standard streams carry over to the new process, as they would on a fresh start.
    auto started =
        process::spawn(process::SpawnOptions{.argv = relaunch_command(executable), .in = process::Stdio::inherit});
    if (!started) return util::err(std::move(started).error());
    return started->pid;
}

}  // namespace startup
