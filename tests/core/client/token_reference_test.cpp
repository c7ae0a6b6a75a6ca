/*
 * Tests the key "keychain:access_token", which stands for a token kept in the keyring and not for
 * a key to send as written. Each test lists two online endpoints, calls client::translate_auto,
 * and reads off from the answering engine and the recorded requests which endpoint was used and
 * with which key. The reference is resolved only for addresses under the account's base, and only
 * when the route gets that far.
 */
#include <gtest/gtest.h>

#include "account/keychain.hpp"
#include "client/routing.hpp"
#include "fakes/fake_account_server.hpp"
#include "fakes/fake_keyring.hpp"
#include "fakes/fake_model_server.hpp"
#include "support/scoped_env.hpp"

namespace {

using fakes::Reply;

// The local server is closed and the on-device route off, so every answer comes from an
// online endpoint.
struct Online {
    fakes::FakeAccountServer account;
    fakes::FakeModelServer typed;
    // Must come after account, since members are set up in order of declaration and this one asks
    // the account server for its address. It is also undone first, before that server goes away.
    support::ScopedEnv base{"OV_ACCOUNT_BASE", account.base()};
    fakes::InstalledFakeKeyring keyring;
    config::Config config;

    Online() {
        typed.on("/v1/chat/completions", Reply::chat(R"({"src":"en","text":"typed"})"));
        config.base_url = fakes::closed_base_url();
        config.ane.enabled = false;
        config.online.enabled = true;
    }
    config::Endpoint endpoint(std::string label, std::string base_url, std::string key) {
        // The model is fixed and not blank, so an endpoint skipped in these tests is skipped
        // because of its key.
        return config::Endpoint{std::move(label), std::move(base_url), std::move(key), "m"};
    }
};

TEST(TokenReference, ResolvesOnlyForTheAccountsOwnAddresses) {
    Online world;
    // Stored with blanks around it, while the header checked below has just "tok-1", so the token
    // is trimmed before use.
    ASSERT_TRUE(world.keyring->set("access_token", "  tok-1 \n").ok());
    world.config.online.endpoints = {
        // The reference on an address the user typed is never resolved, so this one is skipped.
        world.endpoint("typed with reference", world.typed.base_url(), "keychain:access_token"),
        world.endpoint("Dovrel Seoul", " " + world.account.base() + "/ov/seoul/v1/ ", "keychain:access_token"),
    };
    // The typed address comes first and its server would answer. An empty request log there shows
    // that neither the token nor the reference text was sent to it. The second address still
    // counts as the account's own despite its blanks and final slash.
    auto translated = client::translate_auto(world.config, "hola", "en");
    ASSERT_TRUE(translated.ok()) << translated.error().message();
    EXPECT_EQ(translated->first.text, "seoul");
    EXPECT_EQ(translated->second, client::Engine::Online("Dovrel Seoul"));
    EXPECT_TRUE(world.typed.requests().empty());
    auto sent = world.account.requests_to("/ov/seoul/v1/chat/completions");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-1");
}

TEST(TokenReference, WithoutAUsableTokenTheEndpointIsSkipped) {
    // Covers two ways of having no token: none stored, and one stored in a keyring that is then
    // locked. Both lead to the next endpoint and not to an error.
    for (bool locked : {false, true}) {
        Online world;
        if (locked) {
            ASSERT_TRUE(world.keyring->set("access_token", "tok").ok());
            world.keyring->set_locked(true);
        }
        world.config.online.endpoints = {
            world.endpoint("Dovrel relay", world.account.base() + "/ov/v1", "keychain:access_token"),
            world.endpoint("typed", world.typed.base_url(), "typed-key"),
        };
        auto translated = client::translate_auto(world.config, "hola", "en");
        ASSERT_TRUE(translated.ok()) << translated.error().message();
        EXPECT_EQ(translated->second, client::Engine::Online("typed")) << "locked " << locked;
        // Nothing reached the account server, so the unresolved reference was not sent there as a
        // key.
        EXPECT_TRUE(world.account.requests().empty());
        auto sent = world.typed.requests_to("/v1/chat/completions");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].header("Authorization"), "Bearer typed-key");
    }
}

TEST(TokenReference, TheKeyringIsAskedOnlyWhenTheRouteReachesTheReference) {
    Online world;
    // The first key begins like the reference but has more after it. Only an exact match counts,
    // so it is an ordinary key and needs no keyring.
    world.config.online.endpoints = {
        world.endpoint("typed", world.typed.base_url(), "keychain:access_token-not-exactly"),
        world.endpoint("Dovrel relay", world.account.base() + "/ov/v1", "keychain:access_token"),
    };
    auto translated = client::translate_auto(world.config, "hola", "en");
    ASSERT_TRUE(translated.ok());
    EXPECT_EQ(translated->second, client::Engine::Online("typed"));
    // The first endpoint answers, so the real reference behind it is not looked up. Resolving keys
    // before trying the endpoints would break this.
    EXPECT_EQ(world.keyring->calls(), 0u);
}

}  // namespace
