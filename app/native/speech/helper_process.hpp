#pragma once
// Ending a helper that leads a process group of its own, within bounds.

#include <sys/types.h>

#include <chrono>

#include "util/result.hpp"

namespace speech {

// Waits up to `limit` for the process to end, without reaping it. True when it has ended.
bool ended_within(pid_t pid, std::chrono::milliseconds limit);

// Kills what is left of the group the ended (unreaped) leader `pid` led, so nothing it started
// lives on, then reaps the leader. SIGKILLs the group first when the leader still runs. While
// the leader is unreaped its group id cannot name another group. Answers its wait status or
// the system's error text.
util::Result<int, std::string> end_group_and_reap(pid_t pid);

}  // namespace speech
