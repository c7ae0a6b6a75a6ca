/*
 * Writes and erases the account session in two places: the keyring for tokens, the configuration
 * for endpoints and the online switch. Sign-in and sign-out hold the same lock across both writes,
 * so neither sees the other half done. store_session only adds the lock around
 * store_session_locked.
 */
#include "account/session.hpp"

#include "account/endpoints.hpp"
#include "account/keychain.hpp"
#include "commands/config_update.hpp"

namespace account {

namespace {

std::string keyring_store_error(const std::string& reason) {
    return "could not store the session in the keyring: " + reason;
}

}  // namespace

std::mutex& account_lock() {
    // Allocated once and never freed, so a thread still running while statics are destroyed can
    // still lock it.
    static auto* lock = new std::mutex();
    return *lock;
}

util::Result<AccountState, std::string> store_session_locked(const Session& session) {
    if (auto stored = keychain_set(kAccessTokenItem, session.access_token); !stored) {
        return util::err(keyring_store_error(stored.error()));
    }
    if (!session.refresh_token.empty()) {
        if (auto stored = keychain_set(kRefreshTokenItem, session.refresh_token); !stored) {
            return util::err(keyring_store_error(stored.error()));
        }
    }
    // Reached only after the keyring writes succeeded, so a failed one does not switch the online
    // route on.
    auto saved = commands::update_config([](config::Config& c) {
        c.online.endpoints = endpoints();
        c.online.enabled = true;
    });
    if (!saved) return util::err(saved.error().message());
    return AccountState{true, session.user.email, session.user.plan, true};
}

util::Result<AccountState, std::string> store_session(const Session& session) {
    std::lock_guard guard(account_lock());
    return store_session_locked(session);
}

util::Result<AccountState, std::string> sign_out() {
    std::lock_guard guard(account_lock());
    // The result is kept rather than returned at once; if both steps fail, the configuration error
    // is the one reported.
    auto cleared = keychain_clear();
    auto saved = commands::update_config([](config::Config& c) {
        c.online.endpoints.clear();
        c.online.enabled = false;
    });
    if (!saved) return util::err(saved.error().message());
    if (!cleared) return util::err("could not remove the session from the keyring: " + cleared.error());
    return signed_out_state();
}

}  // namespace account
