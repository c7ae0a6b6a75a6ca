/*
 * Starts children with posix_spawn, giving each an empty standard input, no inherited descriptors
 * above 2 and a clean signal state. start_child leaves waiting to its caller, and start_detached
 * builds on it by handing the pid to a thread that waits.
 */
#include "platform/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {

util::Result<pid_t, std::string> start_child(const std::vector<std::string>& argv, StartOptions options) {
    if (argv.empty()) return util::err(std::string(std::strerror(EINVAL)));
    // args points into these copies, so store must not change once the pointers are taken.
    std::vector<std::string> store(argv);
    std::vector<char*> args;
    for (auto& a : store) args.push_back(a.data());
    args.push_back(nullptr);

    int err_pipe[2] = {-1, -1};
    if (options.stderr_read != nullptr && pipe2(err_pipe, O_CLOEXEC) != 0) {
        return util::err(std::string(std::strerror(errno)));
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (err_pipe[1] >= 0) posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // File actions run in the order they were added: closing from 3 upwards before the dup2 would
    // close the pipe end it needs.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // Blocked and ignored signals survive exec, so without this a child could start deaf to
    // SIGTERM.
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.own_group) {
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, store.front().c_str(), &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must drop its writing end, or a reader of the pipe would never see the end of the
    // stream.
    if (err_pipe[1] >= 0) ::close(err_pipe[1]);
    if (rc != 0) {
        if (err_pipe[0] >= 0) ::close(err_pipe[0]);
        return util::err(std::string(std::strerror(rc)));
    }
    if (options.stderr_read != nullptr) *options.stderr_read = err_pipe[0];
    return pid;
}

util::Result<void, std::string> start_detached(const std::vector<std::string>& argv) {
    auto started = start_child(argv);
    if (!started) return util::err(std::move(started).error());
    pid_t pid = started.value();
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace platform
