/*
 * Pins down the addresses the browser feature builds: the page address with its two encoded query
 * values, the port it uses, and the profile folder under HOME. ScopedEnv sets the variables each
 * test depends on, so the outcome does not hang on the environment the tests run in.
 */
#include <gtest/gtest.h>

#include "browser/addresses.hpp"
#include "support/scoped_env.hpp"

namespace {

TEST(PageAddress, PutsHttpsBeforeAddressesWithoutSchemeAndEncodesBothValues) {
    // Unset, so the fixed port 8766 appears in the expected addresses.
    support::ScopedEnv port("OV_TEST_TRANSLATE_PORT", std::nullopt);
    struct Case {
        std::string url;
        std::string target;
        std::string address;
    };
    // Reserved characters inside a value must be escaped: an `&` left bare in `a&b` would start a
    // new parameter, so it becomes `a%26b`.
    const Case cases[] = {
        {"example.com", "en", "http://127.0.0.1:8766/website?tl=en&url=https%3A%2F%2Fexample.com"},
        {"https://example.com/a b", "fr", "http://127.0.0.1:8766/website?tl=fr&url=https%3A%2F%2Fexample.com%2Fa%20b"},
        {"http://x.y/?q=1&r=2", "zh-tw", "http://127.0.0.1:8766/website?tl=zh-tw&url=http%3A%2F%2Fx.y%2F%3Fq%3D1%26r%3D2"},
        // A host name that itself begins with "http" gets no scheme in front.
        {"httpbin.org/get", "de", "http://127.0.0.1:8766/website?tl=de&url=httpbin.org%2Fget"},
        {"example.com", "a&b", "http://127.0.0.1:8766/website?tl=a%26b&url=https%3A%2F%2Fexample.com"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(browser::page_address(browser::with_scheme(c.url), c.target), c.address) << c.url;
    }
}

TEST(ServerPort, IsTheFixedPortUnlessATestNamesAValidOne) {
    struct Case {
        std::optional<std::string> value;
        std::uint16_t port;
    };
    // Zero, a number above 65535 and digits followed by letters all fall back to 8766.
    const Case cases[] = {
        {std::nullopt, 8766}, {"40123", 40123}, {"0", 8766}, {"70000", 8766}, {"12ab", 8766}, {"", 8766},
    };
    for (const auto& c : cases) {
        support::ScopedEnv port("OV_TEST_TRANSLATE_PORT", c.value);
        EXPECT_EQ(browser::server_port(), c.port) << c.value.value_or("(unset)");
    }
}

TEST(ProfileFolder, LiesUnderHomeOrTmpWithoutHome) {
    support::ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(browser::profile_folder(), "/home/someone/.local/share/orvane-browser");
    home.set(std::nullopt);
    EXPECT_EQ(browser::profile_folder(), "/tmp/.local/share/orvane-browser");
}

}  // namespace
