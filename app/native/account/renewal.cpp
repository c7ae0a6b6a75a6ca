/*
 * Exchanges the stored refresh token for a new session and saves it. The request runs without the
 * account lock, so a slow server does not hold up a sign-out; store_renewed then takes the lock
 * and keeps it across both the comparison and the store.
 */
#include "account/renewal.hpp"

#include <cstdio>
#include <string>

#include "account/account.hpp"
#include "account/keychain.hpp"
#include "account/session.hpp"

namespace account {

namespace {

void say_failed(const std::string& message) {
    std::fprintf(stderr, "orvane: could not refresh the account session: %s\n", message.c_str());
}

// Stores the renewed session unless the session it renewed is gone. Returns the failure text.
std::optional<std::string> store_renewed(const Session& session, const std::string& used_refresh_token) {
    std::lock_guard guard(account_lock());
    if (keychain_get(kRefreshTokenItem) != used_refresh_token) return std::nullopt;
    // The locked variant is needed here because one thread cannot take a std::mutex twice.
    auto stored = store_session_locked(session);
    if (!stored) return stored.error();
    return std::nullopt;
}

}  // namespace

void refresh_on_start() {
    auto used = keychain_get(kRefreshTokenItem);
    if (!used) return;
    auto renewed = refresh(*used);
    if (!renewed) return say_failed(renewed.error().message());
    if (auto failure = store_renewed(*renewed, *used)) say_failed(*failure);
}

}  // namespace account
