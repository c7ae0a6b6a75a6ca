#pragma once
// Keeping the computer awake while the user asks for it: one long-lived inhibitor child
// (systemd-inhibit holding an idle and sleep lock around `sleep infinity`), held here and
// stopped by its process group when switched off or when the application exits.

#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace platform {

class KeepAwake {
public:
    // `command`: the inhibitor's argument list, an absolute program path first; empty when no
    // inhibitor is installed.
    explicit KeepAwake(std::vector<std::string> command);
    // Stops a held child.
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // Stops the held child, if any; then, when `on`, starts a fresh one, so that exactly one
    // runs afterwards. Errors (nothing held then): "keep-awake needs systemd-inhibit, which is
    // not installed"; "could not start systemd-inhibit: {reason}", also when it ends at once
    // (no login manager to take the lock, for example). Calls are serialized; any thread.
    util::Result<void, std::string> set(bool on);

    // Stops the held child, if any (the application's exit path calls this).
    void stop();

    // The pid of the held child.
    std::optional<pid_t> running_pid() const;

private:
    void stop_locked();

    std::vector<std::string> command_;
    mutable std::mutex mutex_;
    std::optional<pid_t> child_;
};

// systemd-inhibit's argument list when it is installed, else empty.
std::vector<std::string> inhibitor_command();

namespace keep_awake_child {
// The process-wide keep-awake child of the application.
KeepAwake& CHILD();
}  // namespace keep_awake_child

}  // namespace platform
