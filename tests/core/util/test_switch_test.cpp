/*
 * Checks util::test_switch by its answer and by what it writes to the error stream, which is
 * captured around the calls.
 */
#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "util/test_switch.hpp"

namespace {

TEST(TestSwitch, TakesEffectOnlyWhereOverridesAreAllowedAndSaysSoOnce) {
    support::ScopedEnv value("OV_TEST_SWITCH_PROBE", std::string("42"));
    testing::internal::CaptureStderr();
    // The refused call comes first and must stay silent, without using up the one announcement
    // that the allowed calls below expect.
    EXPECT_EQ(util::test_switch("OV_TEST_SWITCH_PROBE", false), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    EXPECT_EQ(util::test_switch("OV_TEST_SWITCH_PROBE", true), "42");
    // The second call still answers the value but adds no second line.
    EXPECT_EQ(util::test_switch("OV_TEST_SWITCH_PROBE", true), "42");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvane: test switch OV_TEST_SWITCH_PROBE in effect\n");
}

TEST(TestSwitch, UnsetSwitchIsNothingAndSaysNothing) {
    support::ScopedEnv value("OV_TEST_SWITCH_ABSENT", std::nullopt);
    testing::internal::CaptureStderr();
    EXPECT_EQ(util::test_switch("OV_TEST_SWITCH_ABSENT", true), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
