#pragma once
// Keeping the account's session: its tokens in the keyring, its endpoints in config.toml.
//
// One account lock serialises every change of tokens or account endpoints, so a sign-out and
// a renewal never interleave. Everything here blocks (keyring over D-Bus, config.toml): call it
// from the blocking pool or a thread of its own.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "account/account.hpp"
#include "account/account_state.hpp"
#include "util/result.hpp"

namespace account {

// Held for every change of the tokens or of the account endpoints.
std::mutex& account_lock();

// Stores both tokens (an empty refresh token keeps the stored one), then replaces the whole
// endpoint list of config.toml with the account endpoints (endpoints entered by other means are
// dropped) and switches the online route on. A failed keyring write
// leaves config.toml as it was: "could not store the session in the keyring: {}"; a failed
// save: "config error: {}".
util::Result<AccountState, std::string> store_session(const Session& session);
// The same for a caller that already holds the account lock.
util::Result<AccountState, std::string> store_session_locked(const Session& session);

// Signs out here: removes both tokens, empties the endpoint list and switches the online route
// off. A failed removal still does the rest, then answers "could not remove the session
// from the keyring: {}"; a failed save answers "config error: {}".
util::Result<AccountState, std::string> sign_out();

}  // namespace account
