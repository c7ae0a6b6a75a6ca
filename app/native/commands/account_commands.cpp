/*
 * Answers the page's account, sign-in, online-switch and secret commands. Each command moves its
 * arguments into a task for the blocking pool, so the task owns them and does not depend on the
 * command's own parameters. Sessions gained by password, registration or a finished browser
 * sign-in all go through account::store_session, whose state becomes the answer. The access token
 * in the keyring links the rest: the status, the online switch and the sign-out everywhere each
 * look it up afresh.
 */
#include "commands/account_commands.hpp"

#include <optional>

#include "account/account.hpp"
#include "account/browser_signin.hpp"
#include "account/endpoints.hpp"
#include "account/keychain.hpp"
#include "account/session.hpp"
#include "commands/config_update.hpp"
#include "config/config.hpp"

namespace commands {

namespace {

using account::AccountState;
using nlohmann::ordered_json;
using StateResult = util::Result<AccountState, std::string>;

// The server is asked afresh on every call. Any failure to read the profile (refused token,
// unreachable server, bad reply) reads as signed out; the token stays, so the next call that
// reaches the server answers signed in again.
AccountState status() {
    // Read before the token, so that the signed-out answers below carry the stored switch too.
    bool online = config::Config::load().online.enabled;
    auto token = account::keychain_get(account::kAccessTokenItem);
    if (!token) return AccountState{false, "", "", online};
    auto profile = account::me(*token);
    if (!profile) return AccountState{false, "", "", online};
    return AccountState{true, profile->email, profile->plan, online};
}

// Shared end of login and registration: a failed session is reduced to its message and nothing is
// stored; otherwise the answer is the stored state or the storing's error.
StateResult stored(error::Result<account::Session> session) {
    if (!session) return util::err(session.error().message());
    return account::store_session(*session);
}

StateResult set_online(bool enabled) {
    std::unique_lock guard(account::account_lock());
    auto saved = update_config([enabled](config::Config& c) {
        c.online.enabled = enabled;
        // Endpoints already configured are kept; only an empty list is filled. The keyring is
        // tested last, so switching off does not look up the token inside the update.
        if (enabled && c.online.endpoints.empty() && account::keychain_get(account::kAccessTokenItem)) {
            c.online.endpoints = account::endpoints();
        }
    });
    // The lock covers the config update alone; the token look-up below runs without it.
    guard.unlock();
    if (!saved) return util::err(saved.error().message());
    bool signed_in = account::keychain_get(account::kAccessTokenItem).has_value();
    // The profile is not fetched here, so email and plan are blank even when signed in.
    return AccountState{signed_in, "", "", enabled};
}

// The poll result has two layers: a failed poll is an error, a good poll without a session yet is
// null, and `**polled` unwraps both layers once the session is there. Storing that session can
// still fail, which also reaches the page as an error.
util::Result<ordered_json, std::string> poll(const std::string& flow) {
    auto polled = account::poll_signin(flow);
    if (!polled) return util::err(polled.error());
    if (!polled.value()) return ordered_json(nullptr);
    auto state = account::store_session(**polled);
    if (!state) return util::err(state.error());
    return ordered_json(*state);
}

bool known_secret(const std::string& item) { return item == "voxen_sms_user" || item == "voxen_sms_key"; }

std::string unknown_secret(const std::string& item) { return "unknown secret item: " + item; }

}  // namespace

void account_status_cmd(Call call) {
    // The second function runs when status() throws, for example while loading the config, and
    // turns that into a signed-out state instead of an error.
    call.blocking(status, [](const std::string&) { return account::signed_out_state(); });
}

void account_login_cmd(Call call, std::string identifier, std::string password) {
    call.blocking([identifier = std::move(identifier), password = std::move(password)] {
        return stored(account::login(identifier, password));
    });
}

void account_register_cmd(Call call, std::string email, std::string password) {
    call.blocking([email = std::move(email), password = std::move(password)] {
        return stored(account::register_account(email, password, ""));
    });
}

void account_logout_cmd(Call call) {
    call.blocking([] { return account::sign_out(); });
}

void account_logout_all_cmd(Call call) {
    call.blocking([] {
        // With no token stored the server is not told, and only the local sign-out runs.
        if (auto token = account::keychain_get(account::kAccessTokenItem)) {
            // The local sign-out follows whatever the server answers.
            (void)account::logout_all(*token);
        }
        return account::sign_out();
    });
}

void set_online_enabled_cmd(Call call, bool enabled) {
    call.blocking([enabled] { return set_online(enabled); });
}

void account_signin_start_cmd(Call call) {
    call.blocking([] { return account::start_signin(); });
}

void account_signin_poll_cmd(Call call, std::string flow) {
    call.blocking([flow = std::move(flow)] { return poll(flow); });
}

void account_providers_cmd(Call call) {
    call.blocking([] { return account::signin_providers(); },
                  [](const std::string&) { return account::signin_providers(); });
}

void secret_get_cmd(Call call, std::string item) {
    // Refused before a task is queued, so the keyring is not touched for other items.
    if (!known_secret(item)) return call.fail(unknown_secret(item));
    call.blocking([item = std::move(item)] {
        auto value = account::keychain_get(item);
        return value ? ordered_json(*value) : ordered_json(nullptr);
    });
}

void secret_set_cmd(Call call, std::string item, std::string value) {
    if (!known_secret(item)) return call.fail(unknown_secret(item));
    // The return type is spelled out because the two returns, an error and an empty success, give
    // the compiler no common type to deduce.
    call.blocking([item = std::move(item), value = std::move(value)]() -> util::Result<void, std::string> {
        auto written = account::keychain_set(item, value);
        if (!written) return util::err("could not store the secret in the keyring: " + written.error());
        return {};
    });
}

}  // namespace commands
