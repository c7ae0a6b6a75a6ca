#pragma once
// Starting and stopping the compatibility API server: the helper script compat_api.py under
// the resource root (which hands over to `ov-compat`), run by runner::python().
//
// Servers of ours are found by an exact match of their whole command line, user and session
// (see is_compat_server and browser/server_processes.hpp), never by a name: another session's
// server is never stopped, and its port reads as busy. Starts and stops are taken one at a time; a stop also
// ends a start that is still waiting for its server, so quitting is never held up by it. All
// functions block the calling thread; any thread may call them.

#include <sys/types.h>

#include <string>
#include <vector>

#include "util/result.hpp"

namespace compat {

// "{root}/scripts/compat_api.py"
std::string script_path();

// The `ov-compat` programs the script may hand over to, in its own lookup order: Contents/MacOS
// when the resource root is an application folder's Contents/Resources, under the resource
// root, in each absolute folder of the helpers' PATH, then build/bin of a checkout. Only those
// that exist.
std::vector<std::string> server_programs();

// True for [python…, script, "--host", …] or [an `ov-compat` of server_programs(), "--host", …]
// without "--mcp-stdio" or "--selftest": the instances that AI clients start for themselves and
// self-test runs are never ours to stop.
bool is_compat_server(const std::vector<std::string>& argv, const std::string& script,
                      const std::vector<std::string>& programs);

// True when `pid` is a running server of ours (this user, this session, is_compat_server).
bool is_our_server(pid_t pid);

// Sends `signal` (SIGTERM or SIGKILL) to the group of every running server of ours, each
// re-checked under a pidfd. A stopped (SIGSTOPped) one is continued so that it can end.
void kill_compat(int signal);

// Ends every server of ours: SIGTERM, up to 20 × 100 ms for them to go; then SIGKILL and the
// same again. Returns when none of ours answers on the port. A relay.json left claiming a
// state by a server that no longer runs (one that had to be killed) is rewritten "stopped".
void stop_compat();

// (Re)starts the server with the current settings and waits (20 × 250 ms) until it proves the
// stored key on /health and answers /v2/usage with it. Fails with the texts the page shows.
util::Result<void, std::string> spawn_compat();

}  // namespace compat
