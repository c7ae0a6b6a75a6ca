/*
 * Checks what renewing the account session at start does to the keyring and the user's config
 * file, against a fake account server. The fixture begins with old tokens stored and a refresh
 * reply that hands out new ones; each test writes a config with the online route off, triggers the
 * renewal and reads both stores back. The cases are success, a list holding other endpoints, a
 * refused refresh and a sign-out that overlaps the request.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "account/renewal.hpp"
#include "commands/dispatcher.hpp"
#include "config/config.hpp"
#include "fakes/fake_account_server.hpp"
#include "fakes/fake_keyring.hpp"
#include "setup/wiring.hpp"
#include "support/scoped_env.hpp"

namespace {

using fakes::FakeAccountServer;
using fakes::Reply;

// The raw bytes, for comparing the file as a whole and searching it for tokens.
std::string config_text(const support::TempHome& home) {
    std::ifstream in(home.path() / ".config/orvane/config.toml", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Signed in earlier (a refresh token stored), with the online route switched off since.
struct Renewal : ::testing::Test {
    support::TempHome home;
    FakeAccountServer server;
    // Needs `server` to exist already, so the order of these members matters.
    support::ScopedEnv base{"OV_ACCOUNT_BASE", server.base()};
    fakes::InstalledFakeKeyring keyring;

    void SetUp() override {
        ASSERT_TRUE(keyring->set("access_token", "old-access").ok());
        ASSERT_TRUE(keyring->set("refresh_token", "old-refresh").ok());
        server.on("/auth/refresh", Reply::with(200, FakeAccountServer::session_body("new-access", "new-refresh")));
    }
    void write_online(const std::vector<config::Endpoint>& endpoints) {
        config::Config c;
        // Off, so that a route found on afterwards must have been switched on by the renewal.
        c.online.enabled = false;
        c.online.endpoints = endpoints;
        ASSERT_TRUE(config::Config::save_user(c).ok());
    }
    config::Online online() const {
        return config::Config::from_path(home.path() / ".config/orvane/config.toml").value().online;
    }
    config::Endpoint seoul(std::string key) const {
        return {"Dovrel Seoul", server.base() + "/ov/seoul/v1", std::move(key), "Hy-MT2-7B-Q8_0"};
    }
    config::Endpoint relay(std::string key) const {
        return {"Dovrel relay", server.base() + "/ov/v1", std::move(key), "qwen/qwen3.8-27b"};
    }
};

TEST_F(Renewal, SetupsThreadStoresTheNewSessionAndSwitchesTheOnlineRouteBackOn) {
    write_online({seoul("keychain:access_token"), relay("keychain:access_token")});

    // Goes through the features setup is wired with; the tests below call `refresh_on_start`
    // directly.
    setup::wired_features().refresh_account();

    EXPECT_EQ(keyring->item("access_token"), "new-access");
    EXPECT_EQ(keyring->item("refresh_token"), "new-refresh");
    EXPECT_EQ(online(), (config::Online{true, {seoul("keychain:access_token"), relay("keychain:access_token")}}));
    auto sent = server.requests_to("/auth/refresh");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, R"({"refresh_token":"old-refresh"})");
}

TEST_F(Renewal, TheAccountEndpointsAreWrittenAgainWithTheTokenByReference) {
    // Starts with a token written out in the file and an endpoint of the user's own; the first
    // must vanish from the text, the second from the list.
    write_online({seoul("old-access"), {"mine", "https://mine.example/v1", "k", "m"}});
    account::refresh_on_start();
    // A renewed session is stored as a sign-in is: the account's two replace the whole list.
    const std::vector<config::Endpoint> expected = {seoul("keychain:access_token"), relay("keychain:access_token")};
    EXPECT_EQ(online(), (config::Online{true, expected}));
    EXPECT_EQ(config_text(home).find("old-access"), std::string::npos);
}

TEST_F(Renewal, AFailureIsPrintedAndChangesNothing) {
    write_online({seoul("keychain:access_token"), relay("keychain:access_token")});
    const std::string before = config_text(home);
    // Takes the place of the reply set in SetUp; its `detail` must end the printed line.
    server.on("/auth/refresh", Reply::with(401, R"({"detail":"refresh token revoked"})"));
    testing::internal::CaptureStderr();
    account::refresh_on_start();
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("orvane: could not refresh the account session: refresh token revoked\n"), std::string::npos)
        << printed;
    EXPECT_EQ(keyring->item("access_token"), "old-access");
    EXPECT_EQ(keyring->item("refresh_token"), "old-refresh");
    EXPECT_EQ(config_text(home), before);
}

TEST_F(Renewal, ASignOutDuringTheRequestWins) {
    write_online({seoul("keychain:access_token"), relay("keychain:access_token")});
    // The reply is held back so that the sign-out falls between the request's arrival and its
    // answer. The steps below must keep their order: wait for the request, sign out, release,
    // join. The new tokens then arrive late and must not be stored.
    server.on("/auth/refresh",
              Reply::held_until_released(Reply::with(200, FakeAccountServer::session_body("new-access", "new-refresh"))));
    std::thread renewal(account::refresh_on_start);
    ASSERT_TRUE(server.wait_for_request("/auth/refresh"));
    ASSERT_TRUE(commands::dispatch_and_wait("account_logout_cmd", nlohmann::json::object()).ok());
    server.release();
    renewal.join();

    EXPECT_EQ(keyring->item("access_token"), std::nullopt);
    EXPECT_EQ(keyring->item("refresh_token"), std::nullopt);
    EXPECT_EQ(online(), (config::Online{false, {}}));
}

}  // namespace
