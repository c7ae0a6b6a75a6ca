/*
 * Waits for a child's end without reaping it, then kills its group and reaps it. Leaving the child
 * unreaped in between keeps its pid, and so the group's id, from being reused before the kill.
 */
#include "speech/helper_process.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "process/spawn.hpp"

namespace speech {

bool ended_within(pid_t pid, std::chrono::milliseconds limit) {
    // A process handle turns readable when its process ends, so poll can wait with a timeout.
    process::Fd handle(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (handle.open()) {
        pollfd fds{handle.get(), POLLIN, 0};
        int ready;
        while ((ready = ::poll(&fds, 1, static_cast<int>(limit.count()))) < 0 && errno == EINTR) {
        }
        return ready > 0;
    }
    // Without process handles: look every 20 ms.
    for (auto waited = std::chrono::milliseconds(0);; waited += std::chrono::milliseconds(20)) {
        siginfo_t info{};
        // WNOWAIT leaves the child to be reaped later; `si_pid` stays 0 while it still runs.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
            return true;
        }
        if (waited >= limit) return false;
        ::usleep(20000);
    }
}

util::Result<int, std::string> end_group_and_reap(pid_t pid) {
    siginfo_t info{};
    int rc;
    while ((rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT)) < 0 && errno == EINTR) {
    }
    bool ended = rc == 0 && info.si_pid == pid;
    ::kill(-pid, SIGKILL);
    // A leader still running is also signalled by its own pid, so that the wait below ends.
    if (!ended) ::kill(pid, SIGKILL);
    return process::wait_status(pid);
}

}  // namespace speech
