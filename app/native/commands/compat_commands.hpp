#pragma once
// The page's commands of the compatibility API and its relay (compat/).

#include "commands/call.hpp"

namespace commands {

// Whether our server answers on the port (with the stored key's proof). Starts nothing.
void compat_api_status_cmd(Call call);

// The API information record (compat/info.hpp).
void compat_api_info_cmd(Call call);

// Stores compat_api and compat_lan, then starts or stops the server. Answers whether the API is
// now in the requested state, or the failure's text.
void set_compat_api_cmd(Call call, bool enabled, bool lan);

// Stores compat_relay (on also switches the API on) and restarts a running API with or without
// the relay. Answers `enabled`, or the failure's text.
void set_compat_relay_cmd(Call call, bool enabled);

// relay.json's object with "enabled" = compat_relay. Never fails.
void relay_status_cmd(Call call);

}  // namespace commands
