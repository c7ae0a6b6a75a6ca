/*
 * Checks where a window is placed, given its saved frame, the monitors and the pointer. A saved
 * frame is kept if at least 80 by 40 units of it lie on one monitor; otherwise its size, or the
 * default 900 by 500, is cut down to a monitor and centred there. Each row of the table becomes a
 * test of its own.
 */
#include "winpos/placement.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace winpos {
namespace {

struct Case {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique.
    const char* name;
    std::optional<Frame> saved;
    std::vector<Rect> monitors;
    std::optional<Point> pointer;
    Frame expected;
};

// Test names carry the case's name; gtest prints it in place of the raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Rect main_screen{0, 0, 1920, 1080};
// Touches the main screen at x = 1920, which makes that edge a useful test of which monitor owns
// it; it is the right one.
const Rect right_screen{1920, 0, 1280, 1024};

class PlacementTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlacementTest, PlacesTheWindow) {
    const Case& c = GetParam();
    // Exact comparison works because halving whole numbers gives at most .5, which floating point
    // holds exactly.
    EXPECT_EQ(place(c.saved, c.monitors, c.pointer), c.expected);
}

// Centring adds half the spare space to the monitor's origin. On the main screen, 900 by 500 gives
// (1920 - 900) / 2 = 510 and (1080 - 500) / 2 = 290; on the right one, 1920 + 190 = 2110 and 262.
// A frame at 1840, 1040 has exactly 80 by 40 units left on the main screen and stays. A width of
// 2500 is cut to 1920, leaving no spare space, so x is 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacementTest,
    ::testing::Values(
        Case{"saved_frame_well_inside_is_kept", Frame{100, 200, 900, 500}, {main_screen}, Point{5, 5},
             Frame{100, 200, 900, 500}},
        Case{"saved_frame_on_second_monitor_is_kept", Frame{2000, 100, 800, 600}, {main_screen, right_screen},
             std::nullopt, Frame{2000, 100, 800, 600}},
        Case{"exactly_80_by_40_on_the_monitor_is_enough", Frame{1840, 1040, 900, 500}, {main_screen},
             std::nullopt, Frame{1840, 1040, 900, 500}},
        // Only 60 units of the width remain on the monitor: clamped and centred instead.
        Case{"sixty_units_inside_the_right_edge_is_recentred", Frame{1860, 100, 900, 500}, {main_screen},
             std::nullopt, Frame{510, 290, 900, 500}},
        // 100 x 30 on one monitor and 50 x 200 on the other: neither meets both thresholds.
        Case{"overlap_split_between_monitors_is_rejected", Frame{1820, 1050, 150, 230},
             {Rect{0, 0, 1920, 1080}, Rect{1920, 880, 1280, 1024}}, std::nullopt, Frame{885, 425, 150, 230}},
        Case{"no_saved_frame_centres_default_size_under_pointer", std::nullopt, {main_screen, right_screen},
             Point{2500, 500}, Frame{2110, 262, 900, 500}},
        Case{"pointer_on_no_monitor_falls_back_to_the_first", std::nullopt, {main_screen, right_screen},
             Point{-50, -50}, Frame{510, 290, 900, 500}},
        Case{"pointer_on_the_right_edge_belongs_to_the_next_monitor", std::nullopt, {main_screen, right_screen},
             Point{1920, 0}, Frame{2110, 262, 900, 500}},
        Case{"no_pointer_uses_the_first_monitor", std::nullopt, {right_screen, main_screen}, std::nullopt,
             Frame{2110, 262, 900, 500}},
        Case{"width_larger_than_the_monitor_is_reduced", Frame{-5000, 0, 2500, 400}, {main_screen},
             std::nullopt, Frame{0, 340, 1920, 400}},
        Case{"both_sides_larger_are_reduced_and_placed_at_the_origin", std::nullopt, {Rect{0, 0, 800, 400}},
             std::nullopt, Frame{0, 0, 800, 400}},
        Case{"offset_monitor_centres_within_its_own_area", std::nullopt, {Rect{-1280, -200, 1280, 1024}},
             std::nullopt, Frame{-1090, 62, 900, 500}},
        Case{"no_monitors_keeps_the_size_at_the_origin", Frame{5000, 5000, 700, 300}, {}, Point{1, 1},
             Frame{0, 0, 700, 300}},
        Case{"no_monitors_and_nothing_saved_uses_the_default_size", std::nullopt, {}, std::nullopt,
             Frame{0, 0, 900, 500}},
        Case{"odd_space_gives_half_units", Frame{-3000, 0, 901, 501}, {main_screen}, std::nullopt,
             Frame{509.5, 289.5, 901, 501}}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace winpos
