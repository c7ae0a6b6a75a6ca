#include "update/version.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ReleaseVersion, ComparesBySemanticVersionPrecedence) {
    const struct {
        const char* a;
        const char* b;
        int order;  // sign of a against b
    } cases[] = {
        {"2.7.46", "2.7.45", 1},
        {"2.7.45", "2.7.45", 0},
        {"2.10.0", "2.9.9", 1},           // numbers, not text
        {"3.0.0", "2.99.99", 1},
        {"v2.7.46", "2.7.46", 0},         // one leading "v" allowed
        {"2.7.46-beta", "2.7.46", -1},    // a pre-release before its release
        {"2.7.46-beta", "2.7.45", 1},
        {"2.7.46-alpha", "2.7.46-beta", -1},
        {"2.7.46-beta.2", "2.7.46-beta.11", -1},  // numeric identifiers by value
        {"2.7.46-beta", "2.7.46-beta.1", -1},     // fewer identifiers first
        {"2.7.46-1", "2.7.46-alpha", -1},         // numbers before words
        {"2.7.46+build.5", "2.7.46", 0},          // build metadata ignored
    };
    for (const auto& c : cases) {
        auto a = update::parse_release_version(c.a);
        auto b = update::parse_release_version(c.b);
        ASSERT_TRUE(a && b) << c.a << " / " << c.b;
        int order = update::compare_precedence(*a, *b);
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " against " << c.b;
    }
}

TEST(ReleaseVersion, RefusesWhatIsNotASemanticVersion) {
    for (const char* text : {"", "2.7", "2.7.45.1", "vv2.7.45", "V2.7.45", "02.7.45", "2.7.x", " 2.7.45", "2.7.45-"}) {
        EXPECT_FALSE(update::parse_release_version(text)) << text;
    }
}

}  // namespace
