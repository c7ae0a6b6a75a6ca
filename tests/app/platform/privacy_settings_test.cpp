#include "platform/privacy_settings.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct PaneCase {
    std::string name;
    std::string pane;
    std::string control_center;
    std::vector<std::string> command;  // empty: an error is expected
    std::string error;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PaneCase& c, std::ostream* os) { *os << c.name; }

class PrivacySettingsTest : public ::testing::TestWithParam<PaneCase> {};

TEST_P(PrivacySettingsTest, MapsThePaneToTheDesktopsPage) {
    const auto& c = GetParam();
    auto command = platform::privacy_settings_command(c.pane, c.control_center);
    if (c.command.empty()) {
        ASSERT_FALSE(command.ok());
        EXPECT_EQ(command.error(), c.error);
    } else {
        ASSERT_TRUE(command.ok()) << command.error();
        EXPECT_EQ(command.value(), c.command);
    }
}

const std::string kGnome = "/usr/bin/gnome-control-center";

INSTANTIATE_TEST_SUITE_P(
    Panes, PrivacySettingsTest,
    ::testing::Values(
        PaneCase{"accessibility", "accessibility", kGnome, {kGnome, "universal-access"}, ""},
        PaneCase{"accessibility_without_gnome", "accessibility", "", {}, "no settings page for accessibility on this desktop"},
        PaneCase{"input_has_no_page", "input", kGnome, {}, "no settings page for input monitoring on this desktop"},
        PaneCase{"screen_has_no_page", "screen", kGnome, {}, "no settings page for screen recording on this desktop"},
        PaneCase{"case_matters", "Input", kGnome, {}, "unknown pane"},
        PaneCase{"other_pane", "camera", kGnome, {}, "unknown pane"},
        PaneCase{"empty", "", kGnome, {}, "unknown pane"}),
    [](const auto& row) { return row.param.name; });

}  // namespace
