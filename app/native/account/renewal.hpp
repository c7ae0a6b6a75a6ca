#pragma once

namespace account {

// Renews the stored session once, at launch, on a thread of its own: with a stored refresh
// token, asks the server for a new session and stores its tokens. The online switch stays as
// the user set it, and config.toml is rewritten only when the account endpoints are missing or
// hold a token in the clear. A sign-out or new sign-in made while the request runs wins: the
// new session is stored only if the refresh token it came from is still the stored one.
// A failure prints "orvane: could not refresh the account session: {}" on standard error.
void refresh_on_start();

}  // namespace account
