#pragma once

namespace account {

// Renews the stored session once, at launch, on a thread of its own: with a stored refresh
// token, asks the server for a new session and stores it as a sign-in does, which rewrites the
// account endpoints and switches the online route on again, also when the user had switched it
// off. A sign-out or new sign-in made while the request runs wins: the new session is stored
// only if the refresh token it came from is still the stored one.
// A failure prints "orvane: could not refresh the account session: {}" on standard error.
void refresh_on_start();

}  // namespace account
