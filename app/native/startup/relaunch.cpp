#include "startup/relaunch.hpp"

#include <cerrno>
#include <cstring>
#include <spawn.h>

extern char** environ;

namespace startup {

std::vector<std::string> relaunch_command(const std::filesystem::path& executable) {
    return {"/bin/sh", "-c", "sleep 1; exec \"$0\"", executable.string()};
}

util::Result<pid_t, std::string> relaunch(const std::filesystem::path& executable) {
    auto command = relaunch_command(executable);
    std::vector<char*> argv;
    for (auto& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return util::err(std::string(std::strerror(rc)));
    return pid;
}

}  // namespace startup
