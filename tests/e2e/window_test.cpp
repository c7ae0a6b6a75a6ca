// The real application on the test session's display, driven through the test-command file.
// On the 1920 x 1080 test screen a first start centres the 900 x 500 window at (510, 290).

#include <thread>

#include <gtest/gtest.h>

#include "e2e/desktop_client.hpp"
#include "e2e/running_app.hpp"
#include "support/scoped_env.hpp"

namespace e2e {
namespace {

// The frame part of a frame-log line, without the focus flag (the window manager decides it).
std::string frame_and_visibility(const std::string& line) {
    return line.substr(0, line.rfind(' '));
}

class WindowTest : public AppTest {};

TEST_F(WindowTest, CommandsDriveFrameHideAndMove) {
    // Present before the hook starts: both run on its first poll, in order.
    app.command("frame");
    app.command("hide");
    app.command("frame");
    app.start();
    auto lines = app.frame_lines(2);
    ASSERT_EQ(lines.size(), 2u) << app.output();
    EXPECT_EQ(frame_and_visibility(lines[0]), "510 290 900 500 true");
    EXPECT_EQ(frame_and_visibility(lines[1]), "510 290 900 500 false");

    // A move line whose second number is not a number does nothing; a hidden window that is
    // moved does not overwrite window.json.
    app.command("move 10 abc");
    app.command("move 300 150");
    app.command("frame");
    lines = app.frame_lines(3);
    ASSERT_EQ(lines.size(), 3u) << app.output();
    EXPECT_EQ(frame_and_visibility(lines[2]), "300 150 900 500 false");
    EXPECT_NE(read_text(app.window_json()), R"({"x":300,"y":150,"w":900,"h":500})");

    // After the file is emptied, lines appended later run.
    app.truncate_commands();
    std::this_thread::sleep_for(1s);
    app.command("frame");
    lines = app.frame_lines(4);
    ASSERT_EQ(lines.size(), 4u) << app.output();
    EXPECT_EQ(frame_and_visibility(lines[3]), "300 150 900 500 false");
    EXPECT_EQ(lines[3].substr(lines[3].rfind(' ') + 1), "false");  // hidden, so not focused
}

// A window moved and hidden before the window manager has placed it reports the frame it will
// show at, and shows there again.
TEST_F(WindowTest, AHiddenWindowReportsTheFrameItWillShowAt) {
    app.start();
    app.command("move 100 200");
    app.command("hide");
    app.command("frame");
    auto lines = app.frame_lines(1);
    ASSERT_EQ(lines.size(), 1u) << app.output();
    EXPECT_EQ(frame_and_visibility(lines[0]), "100 200 900 500 false");

    ASSERT_TRUE(eventually([] { return click_tray_item("com.orvane.app", "orvane", "Show Orvane"); })) << app.output();
    app.command("frame");
    lines = app.frame_lines(2);
    ASSERT_EQ(lines.size(), 2u) << app.output();
    EXPECT_EQ(frame_and_visibility(lines[1]), "100 200 900 500 true");
}

TEST_F(WindowTest, MovedFrameIsSavedAndRestoredOnRestart) {
    app.command("frame");
    app.start();
    auto lines = app.frame_lines(1);
    ASSERT_EQ(lines.size(), 1u) << app.output();
    EXPECT_EQ(frame_and_visibility(lines[0]), "510 290 900 500 true");

    app.command("move 100 200");
    app.command("frame");
    lines = app.frame_lines(2);
    ASSERT_EQ(lines.size(), 2u) << app.output();
    EXPECT_EQ(frame_and_visibility(lines[1]), "100 200 900 500 true");

    const std::string saved = R"({"x":100,"y":200,"w":900,"h":500})";
    for (int i = 0; i < 50 && read_text(app.window_json()) != saved; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(read_text(app.window_json()), saved);
    EXPECT_EQ(app.stop(), 0) << app.output();

    app.truncate_commands();
    app.command("frame");
    app.start();
    lines = app.frame_lines(1);
    ASSERT_EQ(lines.size(), 1u) << app.output();
    EXPECT_EQ(frame_and_visibility(lines[0]), "100 200 900 500 true");
}

}  // namespace
}  // namespace e2e
