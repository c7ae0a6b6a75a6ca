#pragma once
// Finding running page-translation servers: only processes of this user whose command line is
// exactly an interpreter and our own script path. A loose name match could stop another user's
// or another program's process.

#include <sys/types.h>

#include <string>
#include <vector>

namespace browser {

// True for exactly [an interpreter whose file name begins with "python", script].
bool is_server_command_line(const std::vector<std::string>& argv, const std::string& script);

// The command line of a process as /proc gives it; empty when it cannot be read (or is a zombie).
std::vector<std::string> command_line_of(pid_t pid);

// Processes of this user (other than this one) running `script` as the server.
std::vector<pid_t> find_servers(const std::string& script);

}  // namespace browser
