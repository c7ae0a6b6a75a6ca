/*
 * Pins the application's fixed data, which get() returns as one Context, and the rules of
 * parse_semver. The expected values are written out by hand, so a deliberate change to the
 * identity, window, policy or update feed must be made here as well.
 */
#include "context/context.hpp"

#include <gtest/gtest.h>

namespace context {
namespace {

TEST(ContextTest, NamesTheApplication) {
    const Context& c = get();
    EXPECT_EQ(c.identity.product_name, "Orvane");
    EXPECT_EQ(c.identity.version_text, "2.7.45");
    // The two empty strings are the pre-release and build parts, so a release version must have
    // neither.
    EXPECT_EQ(c.identity.version, (SemVer{2, 7, 45, "", ""}));
    EXPECT_EQ(c.identity.identifier, "com.orvane.app");
    EXPECT_EQ(c.identity.package_name, "orvane");
}

TEST(ContextTest, DescribesTheOneWindow) {
    const WindowConfig& w = get().window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.entry, "/index.html");
    EXPECT_EQ(w.title, "Orvane");
    EXPECT_EQ(w.width, 900);
    EXPECT_EQ(w.height, 500);
    EXPECT_TRUE(w.resizable);
}

TEST(ContextTest, PolicyIsWordForWord) {
    EXPECT_EQ(get().content_security_policy,
              "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self' "
              "http://127.0.0.1:8767 http://localhost:8767 http://127.0.0.1:8768 http://localhost:8768;");
}

TEST(ContextTest, UpdaterHasOneHttpsFeedAndAMinisignKey) {
    const UpdaterConfig& u = get().updater;
    // Stops the test on any other count, as the next line reads the first element.
    ASSERT_EQ(u.endpoints.size(), 1u);
    EXPECT_TRUE(u.endpoints[0].starts_with("https://"));
    EXPECT_EQ(u.pubkey.size(), 152u);
    // Base64 of a minisign public key file starts with its "untrusted comment:" line.
    EXPECT_TRUE(u.pubkey.starts_with("dW50cnVzdGVkIGNvbW1lbnQ6"));
}

TEST(ContextTest, WindowIconIsOpaqueInTheMiddleAndClearInTheCorner) {
    auto icon = get().window_icon;
    EXPECT_EQ(icon[3], 0);                           // top-left pixel's alpha
    // Four bytes per pixel with alpha last, 32 pixels per row: row 16, column 16 is pixel 528, and
    // its alpha is byte 528 * 4 + 3 = 2115.
    EXPECT_EQ(icon[(16 * 32 + 16) * 4 + 3], 0xff);   // centre pixel's alpha
}

TEST(SemVerTest, ParsesOnlySemanticVersions) {
    // A numeric part may not start with a zero, so -01 fails, but -0a passes because it holds a
    // letter. 18446744073709551616 is 2 to the power of 64, one more than a 64-bit unsigned number
    // holds.
    const std::pair<const char*, bool> cases[] = {
        {"2.7.45", true},        {"0.0.0", true},       {"1.2.3-beta.1", true}, {"1.2.3+build.7", true},
        {"1.2.3-rc.1+sha.5114f85", true}, {"1.2.3-0a", true}, {"2.7", false},  {"2.7.45.1", false},
        {"02.7.45", false},      {"2.7.x", false},      {"v2.7.45", false},     {"1.2.3-", false},
        {"1.2.3-01", false},     {"1.2.3-a..b", false}, {"1.2.3+", false},      {"18446744073709551616.0.0", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(parse_semver(text).has_value(), valid) << text;
}

TEST(SemVerTest, KeepsTheParts) {
    // Parsed at compile time, so the build breaks if parse_semver can no longer run in a constant
    // expression.
    constexpr auto v = parse_semver("10.20.30-rc.1+build");
    static_assert(v.has_value());
    EXPECT_EQ(*v, (SemVer{10, 20, 30, "rc.1", "build"}));
}

}  // namespace
}  // namespace context
