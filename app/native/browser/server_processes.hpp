#pragma once
// Finding and signalling the long-lived servers this application starts (the page-translation
// server, the compatibility API, Voxen): only processes of this user and of this session whose
// whole command line a caller's predicate accepts. A loose name match could stop another user's
// or another program's process, so nothing here looks at `ps` text or process names.
//
// A session is told by HOME: the settings, keys and data folders of a session all live under
// it, so a server started with another HOME is another session's (the same user logged in
// twice, or a second instance with its own HOME) and is never found or signalled here, even
// when its command line is exactly ours. Its port then reads as busy to us, as any other
// program's would. A process whose environment cannot be read is not ours either.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace browser {

// Decides from a process's whole argument list whether it is one of the caller's servers.
using CommandLineMatch = std::function<bool(const std::vector<std::string>& argv)>;

// True when the file name of `program` begins with "python" (python3, python3.11, …).
bool is_python(const std::string& program);

// True for exactly [an interpreter whose file name begins with "python", script].
bool is_server_command_line(const std::vector<std::string>& argv, const std::string& script);

// The command line of a process as /proc gives it; empty when it cannot be read (or is a zombie).
std::vector<std::string> command_line_of(pid_t pid);

// True when `pid` was started (/proc/PID/environ) with the HOME this process has now (both unset also counts, and
// two spellings of one folder, such as a trailing "/", are the same folder).
bool same_session(pid_t pid);

// True when `pid` runs as this user, in this session, with a command line `match` accepts.
bool is_ours(pid_t pid, const CommandLineMatch& match);

// Processes of this user and session (other than this one) whose command line `match` accepts.
std::vector<pid_t> find_processes(const CommandLineMatch& match);

// Processes of this user and session (other than this one) running `script` as the
// page-translation server.
std::vector<pid_t> find_servers(const std::string& script);

// Sends `signal` to `pid` only if it still is one of the caller's servers (is_ours): the
// process is pinned by a pidfd before it is checked again, so a pid reused in between is
// never signalled. A process that leads its own group gets the signal as a group, so whatever
// it started ends with it. False when nothing was sent.
bool signal_if_matching(pid_t pid, int signal, const CommandLineMatch& match);

}  // namespace browser
