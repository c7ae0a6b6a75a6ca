// The keyring on a real Secret Service. Run through tests/support/with-keyring, which gives
// this process a throwaway, unlocked keyring on a private bus; the locked-collection tests run
// last, in a second run of this executable, since nothing can unlock the collection again
// without a prompt.
#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include "account/keychain.hpp"
#include "platform/secret_service_store.hpp"
#include "process/process.hpp"
#include "support/scoped_env.hpp"

namespace {

struct SecretServiceStore : ::testing::Test {
    void SetUp() override { platform::install_secret_service_store(); }
    void TearDown() override { keyring::install(nullptr); }
};

TEST_F(SecretServiceStore, StoresReplacesReadsAndRemovesItems) {
    auto store = keyring::installed();
    ASSERT_TRUE(store->remove("probe_item").ok());
    auto absent = store->get("probe_item");
    ASSERT_TRUE(absent.ok()) << absent.error();
    EXPECT_EQ(absent.value(), std::nullopt);

    ASSERT_TRUE(account::keychain_set("probe_item", " first \n").ok());
    EXPECT_EQ(store->get("probe_item").value(), " first \n");
    EXPECT_EQ(account::keychain_get("probe_item"), "first");

    ASSERT_TRUE(account::keychain_set("probe_item", "second").ok());
    EXPECT_EQ(account::keychain_get("probe_item"), "second");
    // Exactly one item of that name is left.
    GError* error = nullptr;
    // Any item with these attributes, whichever schema wrote it.
    static const SecretSchema any_schema = {"com.orvane.account", SECRET_SCHEMA_DONT_MATCH_NAME,
                                            {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    GList* found = secret_password_search_sync(&any_schema, SECRET_SEARCH_ALL, nullptr, &error, "service",
                                               "com.orvane.account", "account", "probe_item", nullptr);
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(g_list_length(found), 1u);
    g_list_free_full(found, g_object_unref);

    ASSERT_TRUE(account::keychain_set("probe_item", "").ok());
    EXPECT_EQ(store->get("probe_item").value(), "");
    EXPECT_EQ(account::keychain_get("probe_item"), std::nullopt);

    ASSERT_TRUE(store->remove("probe_item").ok());
    EXPECT_EQ(store->get("probe_item").value(), std::nullopt);
    EXPECT_TRUE(store->remove("probe_item").ok());
}

TEST_F(SecretServiceStore, ClearingRemovesOnlyTheTwoTokens) {
    for (const char* item : {"access_token", "refresh_token", "voxen_sms_key"}) {
        ASSERT_TRUE(account::keychain_set(item, std::string("v-") + item).ok());
    }
    ASSERT_TRUE(account::keychain_clear().ok());
    EXPECT_EQ(account::keychain_get("access_token"), std::nullopt);
    EXPECT_EQ(account::keychain_get("refresh_token"), std::nullopt);
    EXPECT_EQ(account::keychain_get("voxen_sms_key"), "v-voxen_sms_key");
    EXPECT_TRUE(account::keychain_clear().ok());
}

// Run in a child whose bus address names no socket: libsecret keeps its first connection for
// the life of a process, so only a fresh process sees no Secret Service at all.
TEST_F(SecretServiceStore, WithoutASecretServiceReadsAreAbsentAndWritesFail) {
    if (std::getenv("ORVANE_KEYRING_NO_SERVICE_CHILD") == nullptr) {
        support::ScopedEnv child("ORVANE_KEYRING_NO_SERVICE_CHILD", "1");
        support::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orvane-no-bus");
        auto ran = process::run({"/proc/self/exe", {"--gtest_filter=SecretServiceStore.WithoutASecretServiceReadsAreAbsentAndWritesFail"}, std::nullopt});
        ASSERT_TRUE(ran.ok()) << ran.error();
        EXPECT_TRUE(ran->status.success()) << ran->out << ran->err;
        EXPECT_NE(ran->out.find("[  PASSED  ] 1 test"), std::string::npos) << ran->out;
        return;
    }
    auto read = keyring::installed()->get("access_token");
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(account::keychain_get("access_token"), std::nullopt);
    auto written = account::keychain_set("access_token", "never-stored");
    ASSERT_FALSE(written.ok());
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(written.error().find("never-stored"), std::string::npos);
}

// Locks the default collection through libsecret; nothing unlocks it again.
void lock_default_collection() {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "");
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, &error);
    g_list_free(objects);
    ASSERT_EQ(error, nullptr) << error->message;
    EXPECT_TRUE(secret_collection_get_locked(collection));
    g_object_unref(collection);
    g_object_unref(service);
}

TEST_F(SecretServiceStore, LockedCollectionReadsAbsentAndWritesFail) {
    if (std::getenv("ORVANE_KEYRING_LOCKED_RUN") == nullptr) GTEST_SKIP() << "runs only in the suite's locked run";
    ASSERT_TRUE(account::keychain_set("access_token", "before-lock").ok());
    lock_default_collection();
    EXPECT_EQ(account::keychain_get("access_token"), std::nullopt);
    auto written = account::keychain_set("access_token", "while-locked");
    ASSERT_FALSE(written.ok());
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(written.error().find("while-locked"), std::string::npos);
}

}  // namespace
