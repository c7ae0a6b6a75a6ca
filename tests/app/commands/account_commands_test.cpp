/*
 * Signs in and out, flips the online switch and reads secrets through the page's commands, then
 * compares the answers with what the keyring and config.toml hold afterwards. Each test gets a
 * fresh Account fixture, whose fake server gives prepared replies by path and records the requests
 * it receives. A reply must be set before the command that needs it, and setting the same path
 * again replaces the earlier one. Tokens belong in the keyring, while the endpoints in config.toml
 * only refer to them. Failures come from changed replies, a closed server or a locked keyring.
 */
#include <gtest/gtest.h>

#include "account/session.hpp"
#include "command_support.hpp"
#include "config/config.hpp"
#include "fakes/fake_account_server.hpp"
#include "fakes/fake_keyring.hpp"
#include "support/scoped_env.hpp"

namespace {

using command_support::config_file;
using command_support::error_of;
using command_support::read_text;
using command_support::value_of;
using fakes::FakeAccountServer;
using fakes::Reply;
using nlohmann::ordered_json;

// It differs from both account endpoints, so finding it in config.toml later shows that the list
// was left alone.
const config::Endpoint kMine{"mine", "https://mine.example/v1", "my-key", "m"};

// The whole object that the sign-in, status, switch and sign-out commands answer. It is compared
// entire, so an added or renamed key fails the tests.
ordered_json state(bool signed_in, std::string email, std::string plan, bool online) {
    return ordered_json{{"signed_in", signed_in}, {"email", email}, {"plan", plan}, {"online_enabled", online}};
}

// A temporary HOME with the user's own endpoint in config.toml, a fake keyring holding the two
// page secrets, and the account base at a fake server.
struct Account : ::testing::Test {
    // Members are built in this order and destroyed in reverse. The home comes first, so it is
    // there before SetUp writes config.toml and outlasts everything else; each of the next four
    // members needs the one before it.
    support::TempHome home;
    // Optional so that a test can destroy the server while the rest of the fixture lives on.
    std::optional<FakeAccountServer> live{std::in_place};
    // Refers into `live`, so it must not be used after live.reset().
    FakeAccountServer& server = *live;
    // A copy of the address, which stays valid for account_endpoints() once the server is gone.
    const std::string account_base = server.base();
    support::ScopedEnv base{"OV_ACCOUNT_BASE", account_base};
    fakes::InstalledFakeKeyring keyring;

    void SetUp() override {
        // Online starts switched off with one endpoint of the user's own, so a sign-in has both a
        // switch to turn on and a list to replace.
        write_online(false, {kMine});
        ASSERT_TRUE(keyring->set("voxen_sms_user", "sms-user").ok());
        ASSERT_TRUE(keyring->set("voxen_sms_key", "sms-key").ok());
    }

    void write_online(bool enabled, const std::vector<config::Endpoint>& endpoints) {
        // Starts from a default Config and not from the stored one, so endpoints that a sign-in
        // wrote earlier are not carried along.
        config::Config c;
        c.base_url = "http://127.0.0.1:9/v1";
        c.ane.enabled = false;
        c.online.enabled = enabled;
        c.online.endpoints = endpoints;
        ASSERT_TRUE(config::Config::save_user(c).ok());
    }
    // Reads the file anew at each call, so the tests compare what was really stored.
    config::Online online() const { return config::Config::from_path(config_file(home.path())).value().online; }

    // Signing in replaces every endpoint, the user's own among them, with the account's two.
    std::vector<config::Endpoint> account_endpoints() const {
        // The key field holds a reference to the keyring item, not the token. Comparisons include
        // the order, with the Seoul endpoint first.
        return {{"Dovrel Seoul", account_base + "/ov/seoul/v1", "keychain:access_token", "Hy-MT2-7B-Q8_0"},
                {"Dovrel relay", account_base + "/ov/v1", "keychain:access_token", "qwen/qwen3.8-27b"}};
    }

    void sign_in(std::string access = "tok-1", std::string refresh = "ref-1") {
        // Goes through the real login command, so the keyring and config.toml end up as a user's
        // sign-in leaves them. An empty `refresh` stands for a server that sends no refresh token.
        server.on("/auth/login", Reply::with(200, FakeAccountServer::session_body(access, refresh, "a@b.c", "pro")));
        value_of("account_login_cmd", {{"identifier", "a@b.c"}, {"password", "pw"}});
    }

    // Sign-out empties the endpoint list and keeps the page's secrets.
    void expect_signed_out_keeping_the_rest() {
        // nullopt means that the item is gone; an item stored as an empty string would not pass.
        EXPECT_EQ(keyring->item("access_token"), std::nullopt);
        EXPECT_EQ(keyring->item("refresh_token"), std::nullopt);
        EXPECT_EQ(keyring->item("voxen_sms_user"), "sms-user");
        EXPECT_EQ(keyring->item("voxen_sms_key"), "sms-key");
        EXPECT_EQ(online(), (config::Online{false, {}}));
    }
};

TEST_F(Account, BrowserSignInStartsPollsAndStoresTheSession) {
    server.on("/ov/signin/start", Reply::with(200, R"({"flow":"f 1","url":"https://sign.in/x"})"));
    EXPECT_EQ(value_of("account_signin_start_cmd"), (ordered_json{{"flow", "f 1"}, {"url", "https://sign.in/x"}}));
    auto start = server.requests_to("/ov/signin/start");
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].method, "POST");
    // The body is compared as raw text, so key order and spacing count too.
    EXPECT_EQ(start[0].body, R"({"machine_id":")" + account::machine_id() +
                                 R"(","redirect":"http://127.0.0.1:53682/callback"})");

    // A pending sign-in answers null, which is not an error, and stores nothing, so the page can
    // poll again with the same flow.
    server.on("/ov/signin/result", Reply::with(200, R"({"status":"pending"})"));
    EXPECT_EQ(value_of("account_signin_poll_cmd", {{"flow", "f 1"}}), ordered_json(nullptr));
    // The flow contains a space on purpose: "f 1" has to arrive percent-encoded as "f%201".
    EXPECT_EQ(server.requests_to("/ov/signin/result").at(0).query, "flow=f%201");
    EXPECT_EQ(keyring->item("access_token"), std::nullopt);

    server.on("/ov/signin/result",
              Reply::with(200, R"({"status":"ok","access_token":"tok-1","refresh_token":"ref-1","user":{"email":"a@b.c","plan":"pro"}})"));
    // The last value is true although SetUp stored false: signing in turns the online switch on.
    EXPECT_EQ(value_of("account_signin_poll_cmd", {{"flow", "f 1"}}), state(true, "a@b.c", "pro", true));
    EXPECT_EQ(keyring->item("access_token"), "tok-1");
    EXPECT_EQ(keyring->item("refresh_token"), "ref-1");
    EXPECT_EQ(online(), (config::Online{true, account_endpoints()}));
    // The token itself must not reach config.toml in any field, not just the endpoint keys.
    EXPECT_EQ(read_text(config_file(home.path())).find("tok-1"), std::string::npos);
}

TEST_F(Account, BrowserSignInFailures) {
    struct Case {
        const char* command;
        const char* path;
        Reply reply;
        const char* error_starts;
    };
    // The 404 case carries a body that says "ok", so the status code decides before the body is
    // read. A start needs both a good status and a non-empty url: the fourth case fails on the
    // url, the fifth on the status.
    const std::vector<Case> cases = {
        {"account_signin_poll_cmd", "/ov/signin/result", Reply::with(404, R"({"status":"ok"})"), "this sign-in expired, start again"},
        {"account_signin_poll_cmd", "/ov/signin/result", Reply::with(200, R"({"status":"ok","refresh_token":"r"})"),
         "unexpected reply: missing field `access_token`"},
        {"account_signin_poll_cmd", "/ov/signin/result", Reply::with(200, "<html>", "text/html"), "[json.exception.parse_error"},
        {"account_signin_start_cmd", "/ov/signin/start", Reply::with(200, R"({"flow":"f","url":""})"),
         "the account server did not start a sign-in"},
        {"account_signin_start_cmd", "/ov/signin/start", Reply::with(500, R"({"flow":"f"})"),
         "the account server did not start a sign-in"},
        {"account_signin_start_cmd", "/ov/signin/start", Reply::with(200, "not json", "text/plain"), "[json.exception.parse_error"},
    };
    for (const auto& c : cases) {
        server.on(c.path, c.reply);
        // The start command has no use for `flow`; unused keys are ignored, so one argument object
        // serves both commands.
        std::string error = error_of(c.command, {{"flow", "f"}});
        // Only the beginning is compared, because the JSON library adds the position and details
        // of the parse error after it.
        EXPECT_TRUE(error.starts_with(c.error_starts)) << c.command << " " << c.reply.body << ": " << error;
    }
    // Checked once after all the cases: none of the failures may leave a token behind or touch the
    // user's endpoint.
    EXPECT_EQ(keyring->item("access_token"), std::nullopt);
    EXPECT_EQ(online(), (config::Online{false, {kMine}}));
}

TEST_F(Account, StatusAsksTheServerOnlyWithAToken) {
    write_online(true, {kMine});
    // Without a token the answer comes from config.toml alone, so the switch still reads true.
    EXPECT_EQ(value_of("account_status_cmd"), state(false, "", "", true));
    EXPECT_TRUE(server.requests().empty());

    sign_in();
    server.on("/me", Reply::with(200, R"({"user":{"email":"now@b.c","plan":"team"}})"));
    EXPECT_EQ(value_of("account_status_cmd"), state(true, "now@b.c", "team", true));
    EXPECT_EQ(server.requests_to("/me").at(0).header("Authorization"), "Bearer tok-1");
}

// Every failure reads as signed out with the stored switch, whatever was known before; the
// tokens and config.toml stay, and the next answer that comes through signs in again.
TEST_F(Account, StatusAsksEveryTimeAndAnyFailureReadsAsSignedOut) {
    sign_in();
    // The sign-in turned the switch on. Storing false makes it visible that the answers below take
    // the switch from config.toml.
    write_online(false, {kMine});
    const std::string config_before = read_text(config_file(home.path()));
    // Here the fields stand at the top level, while the test above has them inside "user"; both
    // shapes are read.
    server.on("/me", Reply::with(200, R"({"email":"now@b.c","plan":"team"})"));
    ASSERT_EQ(value_of("account_status_cmd"), state(true, "now@b.c", "team", false));
    for (const Reply& reply : {Reply::with(503, "busy", "text/plain"), Reply::with(200, "not json", "text/plain"),
                               Reply::with(401, R"({"detail":"expired"})")}) {
        server.on("/me", reply);
        EXPECT_EQ(value_of("account_status_cmd"), state(false, "", "", false)) << reply.body;
    }
    // Even the 401 must not remove the tokens, or the later good reply could not sign the user in
    // again.
    EXPECT_EQ(keyring->item("access_token"), "tok-1");
    EXPECT_EQ(keyring->item("refresh_token"), "ref-1");
    EXPECT_EQ(read_text(config_file(home.path())), config_before);

    server.on("/me", Reply::with(200, R"({"email":"back@b.c","plan":"pro"})"));
    EXPECT_EQ(value_of("account_status_cmd"), state(true, "back@b.c", "pro", false));
    // One good reply, three failures and one more good reply make five requests, so no answer came
    // from memory.
    EXPECT_EQ(server.requests_to("/me").size(), 5u);
}

TEST_F(Account, StatusWithTheServerGoneIsSignedOutYetTheTokenStays) {
    sign_in();
    // Its port closes; the account's address stays what it was.
    live.reset();
    EXPECT_EQ(value_of("account_status_cmd"), state(false, "", "", true));
    EXPECT_EQ(keyring->item("access_token"), "tok-1");
    // The switch command takes a stored token as signed in and does not ask who it belongs to, so
    // signed_in is true with an empty email, unlike the status answer just above.
    EXPECT_EQ(value_of("set_online_enabled_cmd", {{"enabled", true}}), state(true, "", "", true));
    // The server cannot be told, yet the local sign-out still has to complete.
    EXPECT_EQ(value_of("account_logout_all_cmd"), state(false, "", "", false));
    expect_signed_out_keeping_the_rest();
}

TEST_F(Account, BothSignOutsRemoveTheAccountAndEveryEndpoint) {
    for (const char* command : {"account_logout_cmd", "account_logout_all_cmd"}) {
        // The first round emptied the endpoints and tokens, so the second command needs a new
        // sign-in to have something to remove.
        sign_in();
        ASSERT_EQ(online(), (config::Online{true, account_endpoints()}));
        EXPECT_EQ(value_of(command), state(false, "", "", false)) << command;
        expect_signed_out_keeping_the_rest();
    }
    auto everywhere = server.requests_to("/auth/logout-all");
    // One request after both rounds: only the second command asks the server to end the other
    // sessions.
    ASSERT_EQ(everywhere.size(), 1u);
    EXPECT_EQ(everywhere[0].header("Authorization"), "Bearer tok-1");
}

TEST_F(Account, TheOnlineSwitch) {
    write_online(false, {});
    // With no token there is nothing to build endpoints from, so only the switch changes.
    EXPECT_EQ(value_of("set_online_enabled_cmd", {{"enabled", true}}), state(false, "", "", true));
    EXPECT_EQ(online(), (config::Online{true, {}}));

    ASSERT_TRUE(keyring->set("access_token", "tok").ok());
    write_online(false, {});
    EXPECT_EQ(value_of("set_online_enabled_cmd", {{"enabled", true}}), state(true, "", "", true));
    // With a token and an empty list, switching on fills in the account's two endpoints.
    EXPECT_EQ(online().endpoints.size(), 2u);
    EXPECT_TRUE(online().endpoints[0].base_url.starts_with(server.base()));

    const config::Endpoint old_token{"Dovrel Seoul", server.base() + "/ov/seoul/v1", "old-token", "x"};
    write_online(false, {old_token});
    EXPECT_EQ(value_of("set_online_enabled_cmd", {{"enabled", true}}), state(true, "", "", true));
    // A list that already has an entry is kept as it is, even with an old key in it, and switching
    // off keeps it too.
    EXPECT_EQ(online(), (config::Online{true, {old_token}}));
    EXPECT_EQ(value_of("set_online_enabled_cmd", {{"enabled", false}}), state(true, "", "", false));
    EXPECT_EQ(online(), (config::Online{false, {old_token}}));
    // The whole test runs without a request: the switch depends only on the keyring and
    // config.toml.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Account, SecretsOnlyForThePagesTwoItems) {
    const std::size_t before = keyring->calls();
    EXPECT_EQ(error_of("secret_get_cmd", {{"item", "access_token"}}), "unknown secret item: access_token");
    EXPECT_EQ(error_of("secret_set_cmd", {{"item", "refresh_token"}, {"value", "x"}}), "unknown secret item: refresh_token");
    // The unchanged call count shows that the name is refused before the keyring is touched.
    EXPECT_EQ(keyring->calls(), before);

    EXPECT_EQ(value_of("secret_get_cmd", {{"item", "voxen_sms_user"}}), "sms-user");
    EXPECT_EQ(value_of("secret_set_cmd", {{"item", "voxen_sms_key"}, {"value", " new key "}}), ordered_json(nullptr));
    // The value is trimmed before it is stored: " new key " comes back as "new key".
    EXPECT_EQ(value_of("secret_get_cmd", {{"item", "voxen_sms_key"}}), "new key");
    EXPECT_EQ(value_of("secret_set_cmd", {{"item", "voxen_sms_key"}, {"value", ""}}), ordered_json(nullptr));
    // An empty value is stored as an empty item and not removed, yet reading it answers null, as
    // for an item that is absent.
    EXPECT_EQ(keyring->item("voxen_sms_key"), "");
    EXPECT_EQ(value_of("secret_get_cmd", {{"item", "voxen_sms_key"}}), ordered_json(nullptr));

    keyring->set_locked(true);
    EXPECT_EQ(error_of("secret_set_cmd", {{"item", "voxen_sms_key"}, {"value", "v"}}),
              std::string("could not store the secret in the keyring: ") + fakes::FakeKeyring::kLockedReason);
    // A locked keyring is an error when writing but reads as null, so the page cannot tell it from
    // a missing secret.
    EXPECT_EQ(value_of("secret_get_cmd", {{"item", "voxen_sms_user"}}), ordered_json(nullptr));
}

TEST_F(Account, PasswordSignInAndRegistration) {
    server.on("/auth/register", Reply::with(200, FakeAccountServer::session_body("tok-r", "", "n@b.c", "free")));
    // The email is trimmed but the password is sent exactly as typed, since blanks may be part of
    // it.
    EXPECT_EQ(value_of("account_register_cmd", {{"email", " n@b.c "}, {"password", " pw "}}), state(true, "n@b.c", "free", true));
    auto body = nlohmann::json::parse(server.requests_to("/auth/register").at(0).body);
    EXPECT_EQ(body["username"], "");
    EXPECT_EQ(body["email"], "n@b.c");
    EXPECT_EQ(body["password"], " pw ");
    EXPECT_EQ(keyring->item("access_token"), "tok-r");
    // An empty refresh token in the reply is not stored as an empty item.
    EXPECT_EQ(keyring->item("refresh_token"), std::nullopt);

    // An empty refresh token keeps the stored one.
    ASSERT_TRUE(keyring->set("refresh_token", "kept").ok());
    sign_in("tok-2", "");
    EXPECT_EQ(keyring->item("access_token"), "tok-2");
    EXPECT_EQ(keyring->item("refresh_token"), "kept");
    EXPECT_EQ(online(), (config::Online{true, account_endpoints()}));

    server.on("/auth/login", Reply::with(422, R"({"detail":[{"loc":["body","password"]}]})"));
    // The message names the last element of "loc", the field at fault, and leaves out "body".
    EXPECT_EQ(error_of("account_login_cmd", {{"identifier", "x"}, {"password", "y"}}), "missing: password");
}

TEST_F(Account, ALockedKeyringIsReportedAndConfigLeftAlone) {
    server.on("/ov/signin/result", Reply::with(200, R"({"status":"ok","access_token":"tok-1"})"));
    const std::string before = read_text(config_file(home.path()));
    keyring->set_locked(true);
    EXPECT_EQ(error_of("account_signin_poll_cmd", {{"flow", "f"}}),
              std::string("could not store the session in the keyring: ") + fakes::FakeKeyring::kLockedReason);
    // The keyring is written before config.toml, so when that fails the endpoints are not switched
    // to an account without a token.
    EXPECT_EQ(read_text(config_file(home.path())), before);

    keyring->set_locked(false);
    sign_in();
    keyring->set_locked(true);
    EXPECT_EQ(error_of("account_logout_cmd"),
              std::string("could not remove the session from the keyring: ") + fakes::FakeKeyring::kLockedReason);
    // Sign-out clears the endpoints even though removing the tokens failed and the command answers
    // an error.
    EXPECT_EQ(online(), (config::Online{false, {}}));
}

TEST_F(Account, ProvidersAsTheServerSentThemOrTheFixedList) {
    server.on("/auth/oauth/providers", Reply::with(503, R"({"passkey":true,"google":true})"));
    // A body that parses as an object is passed on as it came, even with status 503 and with its
    // own key order. Only an unreadable one gives the fixed list.
    EXPECT_EQ(value_of("account_providers_cmd").dump(), R"({"passkey":true,"google":true})");
    server.on("/auth/oauth/providers", Reply::with(200, "<html>", "text/html"));
    EXPECT_EQ(value_of("account_providers_cmd").dump(), R"({"apple":false,"google":false,"passkey":true})");
}

}  // namespace
