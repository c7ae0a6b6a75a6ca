#pragma once
// Starting long-lived and one-shot children from an argument list (never through a shell).

#include <sys/types.h>

#include <string>
#include <vector>

#include "util/result.hpp"

namespace platform {

struct StartOptions {
    // The child leads a new process group (group id = its pid), so that killing the group
    // also stops whatever it starts.
    bool own_group = false;
    // When set, the child's standard error goes to a pipe whose reading end is stored here
    // (close-on-exec); otherwise it is inherited. Standard input is always an empty stream.
    int* stderr_read = nullptr;
};

// Starts argv[0] (an absolute path) with argv[1..] and the inherited environment; answers its
// pid, or the system's error text when it cannot be started. The caller must wait for it.
util::Result<pid_t, std::string> start_child(const std::vector<std::string>& argv, StartOptions options = {});

// Starts a one-shot child that nobody waits for: a detached thread reaps it when it ends, so
// it never lingers as a zombie. Answers the system's error text when it cannot be started.
util::Result<void, std::string> start_detached(const std::vector<std::string>& argv);

}  // namespace platform
