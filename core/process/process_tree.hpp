#pragma once
// Ending a helper together with everything it started, wherever that went.
//
// Signalling a helper's process group misses what left the group: a program that runs in a
// session of its own (as `ov` does under the page and document scripts) or leads a group of its
// own (as `ov-ane` does under `ov`). Those are found here through the links the system keeps:
// each process's parent, and the group and session it belongs to.

#include <sys/types.h>

namespace process {

// Kills `leader` and every process linked to it: its descendants, and every member of a group
// or session that one of them leads (which keeps a descendant whose parent has already ended).
// Each one is stopped (SIGSTOP) as it is found, and the search is repeated once all found have
// stopped, until it finds nothing new, so that nothing forks away while it looks; then all are
// killed (SIGKILL). A process that does not stop (one waiting inside the kernel) is waited for
// briefly, in all well under a second, and killed with the rest.
//
// `leader` must be a child of this process that has not been reaped yet, so that its pid and
// every link to it still name what this process started. Any thread.
void kill_tree(pid_t leader);

}  // namespace process
