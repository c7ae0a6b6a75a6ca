#pragma once
// Starting, finding and stopping the Voxen server, and what the page is told about it.
//
// A listener on the port counts as our server only when it proves the stored key: GET
// /v1/hello with a fresh nonce must answer the nonce's HMAC-SHA256 under it. Anything else
// there is a stranger, which never receives the key. Servers of ours are the one this process
// started and every process of this user and session (the same HOME) whose command line is
// exactly ours (is_voxen_server); nothing is matched by name. Starts and stops are taken one at a time; a stop also ends a start
// still waiting for its server. All functions block; any thread may call them.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "browser/server_lifecycle.hpp"
#include "util/result.hpp"

namespace voxen {

// The port's state, probed with the stored key (none stored: a listener is Busy).
browser::PortState port_state();

// True for [executable, "--port", port, "--data-dir", folder], or the same after an interpreter
// (the form a script run through its "#!" line takes).
bool is_voxen_server(const std::vector<std::string>& argv, const std::string& executable, const std::string& port,
                     const std::string& folder);

// Starts the server unless ours already answers (a hung one of ours is stopped first) and waits
// up to 20 × 100 ms for it to prove the key. Fails with the texts the page shows: the HOME and
// folder texts of address.hpp, "port {port} is used by another app. Free it, then open the Voxen
// tab again.", "the Voxen server is missing from this build: {path}", the key's failure, "could
// not start the Voxen server: {}", "the Voxen server did not come up" (it is left running).
util::Result<void, std::string> spawn_voxen();

// Ends every server of ours: SIGTERM, up to 20 × 100 ms for them to go; then SIGKILL and the
// same again. Returns as soon as none of ours is left.
void stop_voxen();

// {"key", "running", "url"}: the key (made now if none is stored; its failure is the answer),
// whether our server proved it, and the base address. With a stranger on the port: "key" ""
// and "running" false, so the page never sends the key there.
util::Result<nlohmann::ordered_json, std::string> voxen_info();

}  // namespace voxen
