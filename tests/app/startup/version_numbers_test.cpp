/*
 * Checks how version text becomes a list of numbers and how two such lists are ordered.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "startup/version_numbers.hpp"

namespace {

using Numbers = std::vector<std::uint64_t>;

// A piece that is not a plain number reads as 0 without stopping the rest, and one leading plus
// sign is accepted. The value one above the 64-bit maximum also gives 0.
TEST(VersionNumbers, ReadsEachPieceOrZero) {
    const struct {
        const char* text;
        Numbers expected;
    } cases[] = {
        {"2.7.45", {2, 7, 45}},
        {"", {0}},
        {"2.beta", {2, 0}},
        {"+3.+1", {3, 1}},
        {"+", {0}},
        {"++1", {0}},
        {"-1.2", {0, 2}},
        {"1..2.", {1, 0, 2, 0}},
        {" 1", {0}},
        {"18446744073709551615", {18446744073709551615ull}},
        {"18446744073709551616.1", {0, 1}},
        {"007", {7}},
    };
    for (const auto& c : cases) EXPECT_EQ(startup::version_numbers(c.text), c.expected) << '"' << c.text << '"';
}

// {2, 7} is older than {2, 7, 45} as its prefix, but {2, 7, 45, 0} is longer and so not older.
TEST(VersionNumbers, OlderWhenFirstDifferenceIsSmallerOrAPrefix) {
    const Numbers current{2, 7, 45};
    const struct {
        Numbers candidate;
        bool older;
    } cases[] = {
        {{2, 7}, true},  {{2, 7, 44}, true},     {{2, 6, 99}, true},   {{2, 0}, true},  {{0}, true},
        {{2, 7, 45}, false}, {{2, 7, 45, 0}, false}, {{2, 8}, false}, {{3}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startup::is_older(c.candidate, current), c.older) << ::testing::PrintToString(c.candidate);
    }
}

}  // namespace
