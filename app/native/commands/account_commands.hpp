#pragma once
// The account: its state, signing in (password, registration, browser) and out, the online
// switch, the sign-in providers, and the two page secrets kept in the keyring. Every body runs
// on the blocking pool: they reach the account server, the keyring (over D-Bus, where an unlock
// prompt may wait) and config.toml.

#include <string>

#include "commands/call.hpp"

namespace commands {

// Signed in when an access token is stored and the server does not refuse it (401, 403);
// an unreachable server or a bad reply keeps the state signed in with the profile last read
// during this run. Changes nothing. Never fails.
void account_status_cmd(Call call);

// Sign in with a password, or register (with an empty user name); then store the session.
// Fail with the server's message or the storing's.
void account_login_cmd(Call call, std::string identifier, std::string password);
void account_register_cmd(Call call, std::string email, std::string password);

// Sign out here, or everywhere (telling the server first when a token is stored; its answer
// does not matter). Both answer the signed-out state or the failure of the local sign-out.
void account_logout_cmd(Call call);
void account_logout_all_cmd(Call call);

// Stores the online switch; switching on with no endpoints while signed in brings the
// account endpoints back. Fails with the save's message.
void set_online_enabled_cmd(Call call, bool enabled);

// Starts a browser sign-in (SignInFlow), and polls it: null while pending, the stored state
// once finished.
void account_signin_start_cmd(Call call);
void account_signin_poll_cmd(Call call, std::string flow);

// The server's sign-in providers, or a fixed list. Never fails.
void account_providers_cmd(Call call);

// The page's two secrets ("voxen_sms_user", "voxen_sms_key"); any other item is refused and the
// keyring left alone. Get answers the value or null; set answers null.
void secret_get_cmd(Call call, std::string item);
void secret_set_cmd(Call call, std::string item, std::string value);

}  // namespace commands
