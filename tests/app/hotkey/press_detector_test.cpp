/*
 * Feeds rows of press times to PressDetector and compares its answer to each press with the
 * expected list. The times are plain numbers, so no row depends on a real clock.
 */
#include "hotkey/press_detector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hotkey {
namespace {

struct Case {
    std::string name;
    std::vector<std::uint64_t> presses;  // ms since the base instant
    std::vector<bool> delivers;          // what each press answers
};

TEST(PressDetectorTest, DeliversOnTheSecondPressWithinTheWindow) {
    const std::vector<Case> cases = {
        {"exactly the window apart", {1000, 1400}, {false, true}},
        {"one past the window; the late press starts a new pair", {1000, 1401, 1801}, {false, false, true}},
        {"three quick presses deliver once; a fourth near the third delivers again",
         {0, 100, 200, 300}, {false, true, false, true}},
        {"a fourth too late after the third does not", {0, 100, 200, 601}, {false, true, false, false}},
        {"a press read as earlier than the first counts as no time", {500, 300}, {false, true}},
    };
    for (const auto& c : cases) {
        // A new detector per row keeps an unpaired press out of the next row. With 400, a press at
        // 1401 is 401 after 1000, so it becomes a first press that 1801 completes.
        PressDetector detector(400);
        std::vector<bool> got;
        for (auto t : c.presses) got.push_back(detector.press(t));
        EXPECT_EQ(got, c.delivers) << c.name;
    }
}

}  // namespace
}  // namespace hotkey
