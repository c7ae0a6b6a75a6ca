/*
 * Checks which base address the account client uses and which addresses count as belonging to it.
 * An environment variable can replace the built-in base, but only where the caller allows it and
 * the value passes the rules of unusable_base. The last test matches full account addresses
 * against a given base.
 */
#include <gtest/gtest.h>

#include "account/base.hpp"
#include "support/scoped_env.hpp"

namespace {

TEST(AccountBase, TheSwitchCountsOnlyWhereOverridesAreAllowed) {
    support::ScopedEnv base("OV_ACCOUNT_BASE", "http://127.0.0.1:4567");
    EXPECT_EQ(account::base_in_force(true), "http://127.0.0.1:4567");
    EXPECT_EQ(account::base_in_force(false), account::built_in_base());

    // Plain http to a host that is not this machine is refused, and the built-in base is used
    // instead of reporting an error.
    base.set("http://accounts.example.org");
    EXPECT_EQ(account::base_in_force(true), account::built_in_base());
    base.set(std::nullopt);
    EXPECT_EQ(account::base_in_force(true), account::built_in_base());
}

TEST(AccountBase, OnlyASchemeHostAndPortServe) {
    struct Case {
        const char* base;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"https://account.example.org", true},
        {"https://account.example.org:8443", true},
        {"http://127.0.0.1:9", true},
        {"http://localhost:8080", true},
        {"http://account.example.org", false},
        {"https://account.example.org/", false},
        {"https://account.example.org/api", false},
        {"https://user@account.example.org", false},
        {"https://", false},
        {"https://host:0", false},
        {"https://host:70000", false},
        {"ftp://host", false},
        {"https://host?x=1", false},
    };
    // unusable_base returns a value when it objects, so an empty result means usable. Ports 0 and
    // 70000 fall outside 1 to 65535.
    for (const auto& c : cases) EXPECT_EQ(!account::unusable_base(c.base).has_value(), c.usable) << c.base;
    EXPECT_FALSE(account::unusable_base(account::built_in_base()).has_value());
}

TEST(AccountBase, AccountAddressesMatchTrimmedWithoutTrailingSlash) {
    const std::string base = "https://a.example";
    // A region segment such as seoul may stand between ov and v1, or be left out.
    EXPECT_TRUE(account::is_account_address(" https://a.example/ov/seoul/v1/ ", base));
    EXPECT_TRUE(account::is_account_address("https://a.example/ov/v1", base));
    EXPECT_FALSE(account::is_account_address("https://a.example/ov/v2", base));
    // This address begins with the base as a plain string, so a bare prefix test would wrongly
    // accept it. The host has to end where the base ends.
    EXPECT_FALSE(account::is_account_address("https://a.example.evil/ov/v1", base));
    EXPECT_FALSE(account::is_account_address("http://a.example/ov/v1", base));
}

}  // namespace
