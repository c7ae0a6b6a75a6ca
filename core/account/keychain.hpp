#pragma once
// The account's items in the desktop's keyring (service "com.orvane.account"): the session's
// two tokens and the page's two secrets, on the store the process installed
// (keyring/store.hpp). Blocking (the store may go over D-Bus): call from worker threads.

#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace account {

inline constexpr std::string_view kAccessTokenItem = "access_token";
inline constexpr std::string_view kRefreshTokenItem = "refresh_token";

// The item's value trimmed of white space; nothing when it is absent, empty or the store
// cannot be read (locked, no service, no store installed).
std::optional<std::string> keychain_get(std::string_view item);

// Afterwards exactly one item of that name holds `value`. Fails with the store's reason
// (never the value).
util::Result<void, std::string> keychain_set(std::string_view item, std::string_view value);

// Removes "access_token", then "refresh_token"; a missing item is no failure. Both removals
// are tried; fails with the first removal's reason.
util::Result<void, std::string> keychain_clear();

}  // namespace account
