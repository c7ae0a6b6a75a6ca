#pragma once
// The account server's client: sign-in, registration, renewal, the signed-in profile and
// signing out everywhere. It keeps no state and stores nothing; the application keeps the
// tokens in the keyring.
//
// Every function blocks until the server answers or 30 seconds pass (one request, no retry,
// no redirect followed) and may run on any thread, several at once. Failures are
// TranslateError::Message values whose text callers show unchanged. Nothing is logged.
// Tokens travel as bearer credentials, which never appear in the HTTP client's diagnostics.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "error/translate_error.hpp"
#include "util/result.hpp"

namespace account {

struct User {
    std::string id;
    std::string email;
    std::string plan;
    friend bool operator==(const User&, const User&) = default;
};

struct Session {
    std::string access_token;
    std::string refresh_token;
    std::uint64_t expires_in = 0;
    User user;
    friend bool operator==(const Session&, const Session&) = default;
};

// Reads a session from JSON text: an object whose keys are the field names (others ignored),
// or an array of the fields in declaration order. Fails with the reader's text: "missing field
// `access_token`", "duplicate field `{}`", "invalid length {}, expected struct Session with 4
// elements", a wrong type, or the JSON parser's own text.
util::Result<Session, std::string> read_session(std::string_view json_text);

// Reads the server's reply to a sign-in, registration or renewal.
error::Result<Session> parse(int status, std::string_view body);

error::Result<Session> login(std::string_view identifier, std::string_view password);
// The Part's `register`, renamed: `register` is a keyword of the language.
error::Result<Session> register_account(std::string_view email, std::string_view password, std::string_view username);
error::Result<Session> refresh(std::string_view refresh_token);

// The signed-in profile. A reply outside 2xx fails with "signed out (HTTP {})", one that is
// not JSON with the reader's text.
error::Result<User> me(std::string_view access_token);

// Succeeds on any reply of the server; fails only when it cannot be reached.
error::Result<void> logout_all(std::string_view access_token);

// This machine's identity as sent to the server: "ov-" and an application-specific hash of
// /etc/machine-id (never the raw id), read afresh on every call; "ov-unknown" when the file
// cannot be read or holds no machine id. Never fails.
std::string machine_id();
// The same from the file's text (nothing for a file that could not be read).
std::string machine_id_from_text(std::optional<std::string_view> machine_id_file);

}  // namespace account
