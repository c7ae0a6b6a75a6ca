// The compatibility API's relay client in the real `ov-compat`, reading the account's token from
// a throwaway keyring, against the fake relay.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "account/keychain.hpp"
#include "app/compat/compat_sandbox.hpp"
#include "fakes/fake_relay.hpp"
#include "platform/secret_service_store.hpp"
#include "util/file_io.hpp"

namespace {

using nlohmann::json;

const std::string kToken = "relay-access-5d1e";
const std::string kKey = "relay-test-key:fx";

class CompatRelay : public ::testing::Test {
protected:
    CompatRelay() {
        platform::install_secret_service_store();
        compat_test::answer_from_body(model);
        sandbox.use_model_server(model.base_url());
    }

    std::filesystem::path state_file() const { return sandbox.home() / ".config/orvane/relay.json"; }

    // relay.json once its state is `state` (waiting up to half a minute), else what it last held.
    json state_once(const std::string& state) const {
        json last;
        for (int i = 0; i < 300; ++i) {
            if (auto text = util::read_file(state_file())) {
                last = json::parse(*text, nullptr, false);
                if (last.is_object() && last.value("state", "") == state) return last;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return last;
    }

    fakes::FakeModelServer model;
    compat_test::CompatSandbox sandbox;
    fakes::FakeRelay relay{kToken};
    support::ScopedEnv relay_base{"OV_RELAY_BASE", relay.base()};
};

TEST_F(CompatRelay, WaitsForTheTokenThenServesThroughTheRelayWithTheSameKeyChecks) {
    ASSERT_TRUE(account::keychain_clear().ok());
    compat_test::RunningServer server(sandbox, kKey, {"--relay"});
    EXPECT_EQ(state_once("signed_out")["state"], "signed_out");

    ASSERT_TRUE(account::keychain_set(account::kAccessTokenItem, kToken).ok());
    auto online = state_once("online");
    EXPECT_EQ(online, (json{{"state", "online"}, {"public_base", relay.public_base()}}));
    struct stat info {};
    ASSERT_EQ(::stat(state_file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto answered = relay.forward("POST", "/v2/translate",
                                  {{"Authorization", "DeepL-Auth-Key " + kKey}, {"Content-Type", "application/x-www-form-urlencoded"}},
                                  "text=Hello&text=Good+night&target_lang=ES&source_lang=EN");
    ASSERT_TRUE(answered.has_value()) << "the relayed request was never answered";
    EXPECT_EQ(answered->status, 200) << answered->body;
    EXPECT_EQ(json::parse(answered->body),
              json::parse(R"({"translations":[{"detected_source_language":"EN","text":"es[Hello]"},{"detected_source_language":"EN","text":"es[Good night]"}]})"));
    EXPECT_EQ(answered->headers.value("Content-Type", ""), "application/json");

    auto refused = relay.forward("POST", "/v2/translate", {{"Authorization", "DeepL-Auth-Key wrong"}}, "text=Hello&target_lang=ES");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->status, 403);
    auto mcp = relay.forward("POST", "/mcp?auth_key=" + kKey, {{"Content-Type", "application/json"}},
                             R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    ASSERT_TRUE(mcp.has_value());
    EXPECT_EQ(json::parse(mcp->body), json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));

    const std::string errors = server.stop();
    auto file = util::read_file(state_file());
    ASSERT_TRUE(file.ok());
    auto after = json::parse(*file, nullptr, false);
    EXPECT_NE(after.value("state", ""), "online");
    EXPECT_FALSE(after.contains("public_base"));
    EXPECT_EQ(errors.find(kToken), std::string::npos);
    EXPECT_EQ(file->find(kToken), std::string::npos);
    for (const auto& request : relay.requests_to("/v1/connect"))
        EXPECT_EQ(request.header("Authorization"), "Bearer " + kToken);
}

TEST_F(CompatRelay, ARefusedTokenIsSignedOutAndAnUnreachableRelayReconnecting) {
    ASSERT_TRUE(account::keychain_set(account::kAccessTokenItem, kToken).ok());
    struct Case {
        std::string name;
        int refusal;         // what the fake relay answers /v1/connect; 0: nothing listens
        std::string state;
    };
    for (const Case& c : {Case{"refused", 401, "signed_out"}, Case{"forbidden", 403, "signed_out"}, Case{"unreachable", 0, "reconnecting"}}) {
        std::optional<support::ScopedEnv> closed;
        if (c.refusal == 0) {
            closed.emplace("OV_RELAY_BASE", "http://127.0.0.1:" + std::to_string(support::free_loopback_port()));
        } else {
            relay.refuse_connections(c.refusal);
        }
        std::filesystem::remove(state_file());
        compat_test::RunningServer server(sandbox, kKey, {"--relay"});
        EXPECT_EQ(state_once(c.state)["state"], c.state) << c.name;
        // The API itself keeps serving whatever the relay does.
        auto usage = compat_test::send("GET", server.url("/v2/usage"), {{"Authorization", "DeepL-Auth-Key " + kKey}});
        ASSERT_TRUE(usage.ok());
        EXPECT_EQ(usage->status, 200) << c.name;
    }
}

}  // namespace
