#pragma once
// The three requests the application makes to the account server itself: starting and polling
// a browser sign-in, and the list of sign-in providers. Each blocks until the reply or its
// time-out; no retry, no redirect followed.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "account/account_state.hpp"
#include "util/result.hpp"

namespace account {

// The loopback address the server is told to send the browser back to. Nothing listens there:
// the server's own pages finish the sign-in, and the application learns the outcome by polling.
inline constexpr std::string_view kSignInRedirect = "http://127.0.0.1:53682/callback";

util::Result<SignInFlow, std::string> start_signin();

// The finished session, or nothing while the sign-in is pending.
util::Result<std::optional<Session>, std::string> poll_signin(std::string_view flow);

// The server's provider list as it sent it (its key order kept), or the fixed fallback.
nlohmann::ordered_json signin_providers();

}  // namespace account
