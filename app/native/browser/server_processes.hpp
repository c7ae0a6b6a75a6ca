#pragma once
// Finding and signalling the long-lived servers this application starts (the page-translation
// server, the compatibility API, Voxen): only processes of this user whose whole command line
// a caller's predicate accepts. A loose name match could stop another user's or another
// program's process, so nothing here looks at `ps` text or process names.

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

// Processes of this user (other than this one) whose command line `match` accepts.
std::vector<pid_t> find_processes(const CommandLineMatch& match);

// Processes of this user (other than this one) running `script` as the page-translation server.
std::vector<pid_t> find_servers(const std::string& script);

// Sends `signal` to `pid` only if it still is one of the caller's servers: the process is
// pinned by a pidfd before its command line is checked again, so a pid reused in between is
// never signalled. A process that leads its own group gets the signal as a group, so whatever
// it started ends with it. False when nothing was sent.
bool signal_if_matching(pid_t pid, int signal, const CommandLineMatch& match);

}  // namespace browser
