// The tray, the close button and a second launch, on the real application: closing the window
// hides it, the tray's "Show Orvane" and a second launch bring it back, "Quit" ends it.

#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/desktop_client.hpp"
#include "e2e/running_app.hpp"
#include "support/loopback.hpp"
#include "support/scoped_env.hpp"

namespace e2e {
namespace {

constexpr const char* kBusName = "com.orvane.app";
constexpr const char* kTitle = "Orvane v2.7.45";

// "visible" of a frame-log line ("x y w h visible focused").
std::string visibility(const std::string& line) {
    auto end = line.rfind(' ');
    auto start = line.rfind(' ', end - 1);
    return line.substr(start + 1, end - start - 1);
}

class TrayTest : public AppTest {
protected:
    // Asks for a frame and returns the visibility it reports.
    std::string visible_now(std::size_t line_count) {
        app.command("frame");
        auto lines = app.frame_lines(line_count);
        return lines.size() == line_count ? visibility(lines.back()) : "no frame: " + app.output();
    }
};

TEST_F(TrayTest, CloseHidesShowOrvaneShowsAndQuitEnds) {
    app.start();
    EXPECT_EQ(visible_now(1), "true");
    // The class the launcher entry's StartupWMClass names.
    EXPECT_EQ(window_class(kTitle), "Orvane");

    ASSERT_TRUE(eventually([] { return request_close(kTitle); })) << app.output();
    EXPECT_EQ(visible_now(2), "false");

    ASSERT_TRUE(eventually([] { return click_tray_item(kBusName, "orvane", "Show Orvane"); })) << app.output();
    EXPECT_EQ(visible_now(3), "true");

    ASSERT_TRUE(click_tray_item(kBusName, "orvane", "Quit"));
    ASSERT_TRUE(eventually([] { return !bus_name_owned(kBusName); })) << app.output();
    int status = app.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << app.output();
}

// A panel's left click calls the item's Activate, which brings the hidden window back; a middle
// click (SecondaryActivate) and the item's other calls leave it hidden, and the menu stays as it was.
TEST_F(TrayTest, OnlyALeftClickOnTheIconShowsTheHiddenWindow) {
    app.command("hide");
    app.start();
    EXPECT_EQ(visible_now(1), "false");
    ASSERT_TRUE(eventually([] { return !tray_item_labels(kBusName, "orvane").empty(); })) << app.output();
    const std::vector<std::string> menu{"Show Orvane", "Quit"};
    EXPECT_EQ(tray_item_labels(kBusName, "orvane"), menu);

    // Each call is answered before the next frame is asked, and the frame request comes after
    // anything the call posted to the window.
    for (const char* call : {"SecondaryActivate", "Scroll", "NoSuchCall"}) click_tray_icon(kBusName, "orvane", call);
    EXPECT_EQ(visible_now(2), "false");

    EXPECT_EQ(click_tray_icon(kBusName, "orvane", "Activate"), std::nullopt);
    EXPECT_EQ(visible_now(3), "true");
    EXPECT_EQ(tray_item_labels(kBusName, "orvane"), menu);
}

// Ctrl+C in the terminal (SIGINT) ends the application as a shell reports an interrupted
// command, so a script that runs it (run.sh) ends with 130 too; SIGTERM stays a normal end.
TEST_F(TrayTest, CtrlCEndsWithTheStatusOfAnInterruptedCommand) {
    app.start();
    EXPECT_EQ(visible_now(1), "true");
    app.send_signal(SIGINT);
    EXPECT_EQ(app.stop_waiting(30s), 130) << app.output();
}

TEST_F(TrayTest, ASecondLaunchShowsTheRunningWindowAndEnds) {
    app.command("hide");
    app.start();
    EXPECT_EQ(visible_now(1), "false");
    ASSERT_TRUE(bus_name_owned(kBusName));

    support::ScopedEnv home("HOME", (dir.path() / "home").string());
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_program({(std::filesystem::path(ORVANE_BIN_DIR) / "orvane").string()}), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(visible_now(2), "true");
}

TEST_F(TrayTest, TheShortcutIsGrabbedAndAHeldShortcutOnlyCostsTheShortcut) {
    app.start();
    EXPECT_EQ(visible_now(1), "true");
    {
        KeyGrab grab;
        EXPECT_FALSE(grab.held()) << "the application holds Super+Shift+6";
    }
    app.stop();
    app.truncate_commands();

    KeyGrab other_client;
    ASSERT_TRUE(other_client.held());
    app.start();
    EXPECT_EQ(visible_now(1), "true");
    EXPECT_NE(app.output().find("orvane: failed to register Super+Shift+6 shortcut: BadAccess"), std::string::npos)
        << app.output();
}

// With the compatibility API switched on, setup has started its servers and threads by the time
// the tray fails (its icon folder cannot be made below a plain file). Each start ends with
// status 1 and the message, never a crash of threads outliving the process, and leaves no
// server behind.
TEST_F(TrayTest, AStartWhoseTrayCannotBeBuiltEndsWithItsMessageAndLeavesNothingRunning) {
    const auto home = dir.path() / "home";
    std::filesystem::create_directories(home / ".config/orvane");
    std::ofstream(home / ".config/orvane/settings.json") << R"({"compat_api": true})";
    std::ofstream(dir.path() / "plain").close();
    app.set_env("XDG_RUNTIME_DIR", (dir.path() / "plain/run").string());
    app.set_env("OV_COMPAT_PORT", std::to_string(support::free_loopback_port()));

    const std::string compat_script = (dir.path() / "work/resources/scripts/compat_api.py").string();
    const std::string voxen_data = (home / "Library/Application Support/Orvane/voxen").string();
    const std::string message = "orvane: running the application failed: tray icon error: icon folder ";
    constexpr int kRuns = 5;
    for (int run = 1; run <= kRuns; ++run) {
        app.start();
        EXPECT_EQ(app.stop_waiting(30s), 1) << "run " << run << ":\n" << app.output();
        EXPECT_TRUE(processes_running(compat_script).empty()) << "run " << run;
        EXPECT_TRUE(processes_running(voxen_data).empty()) << "run " << run;
    }
    const std::string output = app.output();
    std::size_t said = 0;
    for (auto at = output.find(message); at != std::string::npos; at = output.find(message, at + 1)) ++said;
    EXPECT_EQ(said, static_cast<std::size_t>(kRuns)) << output;
}

}  // namespace
}  // namespace e2e
