// A browser sign-in through the dispatcher into the real keyring, then `ov` translating through
// the account endpoint with the stored token, and no longer after sign-out.
#include <gtest/gtest.h>

#include <fstream>

#include "account/keychain.hpp"
#include "commands/dispatcher.hpp"
#include "config/config.hpp"
#include "fakes/fake_account_server.hpp"
#include "fakes/fake_model_server.hpp"
#include "platform/secret_service_store.hpp"
#include "process/process.hpp"
#include "support/scoped_env.hpp"

namespace {

using fakes::FakeAccountServer;
using fakes::Reply;

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

util::Result<process::Output, std::string> ov_translate() {
    return process::run({std::filesystem::path(ORVANE_BIN_DIR) / "ov", {"translate", "--to", "en", "hola"}, std::nullopt});
}

TEST(SignInEndToEnd, TheTokenReachesOnlyTheAccountEndpointWhileSignedIn) {
    support::TempHome home;
    FakeAccountServer server;
    support::ScopedEnv base("OV_ACCOUNT_BASE", server.base());
    platform::install_secret_service_store();

    // Only the online route is open: the on-device route is off, the local server is gone, and
    // the user's own endpoint answers nothing either.
    config::Config config;
    config.base_url = fakes::closed_base_url();
    config.ane.enabled = false;
    config.online.endpoints = {{"mine", fakes::closed_base_url(), "my-key", "m"}};
    ASSERT_TRUE(config::Config::save_user(config).ok());

    const std::string token = "e2e-access-7f3a9c";
    server.on("/ov/signin/start", Reply::with(200, R"({"flow":"fl","url":"https://sign.in/fl"})"));
    server.on("/ov/signin/result", Reply::with(200, R"({"status":"ok","access_token":")" + token +
                                                      R"(","refresh_token":"e2e-refresh"})"));
    ASSERT_TRUE(commands::dispatch_and_wait("account_signin_start_cmd", nlohmann::json::object()).ok());
    auto polled = commands::dispatch_and_wait("account_signin_poll_cmd", nlohmann::json{{"flow", "fl"}});
    ASSERT_TRUE(polled.ok()) << polled.error();
    EXPECT_EQ(polled.value()["signed_in"], true);

    EXPECT_EQ(account::keychain_get("access_token"), token);
    EXPECT_EQ(account::keychain_get("refresh_token"), "e2e-refresh");
    const std::string file = read_text(config::Config::user_path());
    EXPECT_EQ(file.find(token), std::string::npos);
    auto online = config::Config::from_path(config::Config::user_path()).value().online;
    // The user's own endpoint gave way to the account's two.
    ASSERT_EQ(online.endpoints.size(), 2u);
    EXPECT_EQ(online.endpoints[0].base_url, server.base() + "/ov/seoul/v1");
    EXPECT_EQ(online.endpoints[0].api_key, "keychain:access_token");
    EXPECT_EQ(online.endpoints[1].api_key, "keychain:access_token");
    EXPECT_TRUE(online.enabled);

    auto translated = ov_translate();
    ASSERT_TRUE(translated.ok()) << translated.error();
    EXPECT_TRUE(translated->status.success()) << translated->err;
    EXPECT_EQ(translated->out, "seoul\n");
    auto sent = server.requests_to("/ov/seoul/v1/chat/completions");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer " + token);

    ASSERT_TRUE(commands::dispatch_and_wait("account_logout_cmd", nlohmann::json::object()).ok());
    // Sign-out emptied the list: with the switch back on there is nothing left to try.
    ASSERT_TRUE(commands::dispatch_and_wait("set_online_enabled_cmd", nlohmann::json{{"enabled", true}}).ok());
    auto after = ov_translate();
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_FALSE(after->status.success());
    EXPECT_EQ(server.requests_to("/ov/seoul/v1/chat/completions").size(), 1u);
    EXPECT_TRUE(server.requests_to("/ov/v1/chat/completions").empty());
    EXPECT_EQ(account::keychain_get("access_token"), std::nullopt);
    EXPECT_TRUE(config::Config::from_path(config::Config::user_path()).value().online.endpoints.empty());
    keyring::install(nullptr);
}

}  // namespace
