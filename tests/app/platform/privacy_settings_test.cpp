/*
 * Checks which desktop settings command is built for a named privacy pane, and which error comes
 * back when there is none. Each row hands the paths of the GNOME and KDE settings programs to the
 * function directly, so the outcome does not depend on what is installed on the machine running
 * the tests.
 */
#include "platform/privacy_settings.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string kGnome = "/usr/bin/gnome-control-center";
const std::string kKde = "/usr/bin/systemsettings";
// The messages are compared in full, so a change of wording in the platform code has to be made
// here too.
const std::string kNoInput =
    "Orvane reads the keyboard through X11: log in to an X11 session or enable XWayland, then start Orvane again";
const std::string kNoScreen =
    "screen areas are selected and captured through X11 (slop and maim): log in to an X11 session or enable "
    "XWayland, then start Orvane again";

struct PaneCase {
    std::string name;
    std::string pane;
    // Filled by position: the GNOME program first, the KDE program second.
    platform::SettingsPrograms programs;
    std::vector<std::string> command;  // empty: an error is expected
    std::string error;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PaneCase& c, std::ostream* os) { *os << c.name; }

class PrivacySettingsTest : public ::testing::TestWithParam<PaneCase> {};

TEST_P(PrivacySettingsTest, MapsThePaneToTheDesktopsPage) {
    const auto& c = GetParam();
    auto command = platform::privacy_settings_command(c.pane, c.programs);
    // The expected command decides which side is checked. The ASSERT on ok() comes first in both
    // branches, so the test stops before it reads a value or an error the result does not hold.
    if (c.command.empty()) {
        ASSERT_FALSE(command.ok());
        EXPECT_EQ(command.error(), c.error);
    } else {
        ASSERT_TRUE(command.ok()) << command.error();
        EXPECT_EQ(command.value(), c.command);
    }
}

// GNOME wins when both programs are given. Input and screen share the keyboard page, but differ in
// their error when neither desktop fits. Accessibility has a GNOME page only, so KDE alone yields
// an error.
INSTANTIATE_TEST_SUITE_P(
    Panes, PrivacySettingsTest,
    ::testing::Values(
        PaneCase{"accessibility", "accessibility", {kGnome, kKde}, {kGnome, "universal-access"}, ""},
        PaneCase{"accessibility_without_gnome", "accessibility", {"", kKde}, {},
                 "no settings page for accessibility on this desktop"},
        PaneCase{"input_on_gnome", "input", {kGnome, kKde}, {kGnome, "keyboard"}, ""},
        PaneCase{"input_on_kde", "input", {"", kKde}, {kKde, "kcm_keyboard"}, ""},
        PaneCase{"input_elsewhere", "input", {"", ""}, {}, kNoInput},
        PaneCase{"screen_on_gnome", "screen", {kGnome, ""}, {kGnome, "keyboard"}, ""},
        PaneCase{"screen_on_kde", "screen", {"", kKde}, {kKde, "kcm_keyboard"}, ""},
        PaneCase{"screen_elsewhere", "screen", {"", ""}, {}, kNoScreen},
        PaneCase{"case_matters", "Input", {kGnome, kKde}, {}, "unknown pane"},
        PaneCase{"other_pane", "camera", {kGnome, kKde}, {}, "unknown pane"},
        PaneCase{"empty", "", {kGnome, kKde}, {}, "unknown pane"}),
    [](const auto& row) { return row.param.name; });

}  // namespace
