/*
 * Drives setup and the window and run event handlers against a recording host and compares what
 * was asked of it, in order. Feature steps and the host can write to the same list, which makes
 * the interleaving of both visible. Tests that fire a tray or shortcut handler must run setup
 * first, since that is what hands the handler to the host, and they clear the list before firing
 * so that only the handler's own effects remain. The event tests call the handlers directly,
 * without setup.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "recording_host.hpp"
#include "setup/setup.hpp"

namespace {

using ::testing::ElementsAre;
using setup_test::RecordingHost;

// Every feature filled with a step that records its own name.
setup::Features recording_features(std::vector<std::string>& calls, bool compat_api = true) {
    // Builds a closure that keeps a reference to the list and a copy of the name pointer. The list
    // must therefore outlive the returned features; the names are string literals and last for the
    // whole program.
    auto step = [&calls](const char* name) { return [&calls, name] { calls.push_back(name); }; };
    setup::Features f;
    f.update_timer = step("update_timer");
    f.start_screen_worker = step("screen_worker");
    f.spawn_hotkey = step("hotkey");
    f.speech_prefetch = step("speech_prefetch");
    // The read is recorded as well as answered, so a test can tell a setting that said no from one
    // that was not asked.
    f.compat_api_enabled = [&calls, compat_api] {
        calls.push_back("read compat_api");
        return compat_api;
    };
    f.spawn_compat = step("spawn_compat");
    f.restart_voxen = step("restart_voxen");
    f.refresh_account = step("refresh_account");
    f.restart_translate_server = step("restart_translate_server");
    f.screen_shortcut = step("screen_shortcut");
    f.stop_compat = step("stop_compat");
    f.stop_voxen = step("stop_voxen");
    f.stop_keep_awake = step("stop_keep_awake");
    f.stop_jobs = step("stop_jobs");
    f.stop_screen_worker = step("stop_screen_worker");
    f.stop_translate_server = step("stop_translate_server");
    f.join_threads = step("join_threads");
    f.stop_helpers = step("stop_helpers");
    f.finish_updates = step("finish_updates");
    return f;
}

TEST(Setup, RunsEveryStepInItsOrder) {
    RecordingHost host;
    auto result = setup::run(host, recording_features(host.calls));
    ASSERT_TRUE(result);
    // "thread" is recorded before its body runs, so update_timer right after it is the body's
    // first step. The flat list does not show where a body ends. The compatibility setting is read
    // after the other early steps, and the tray comes only once the services are up.
    EXPECT_THAT(host.calls,
                ElementsAre("thread", "update_timer", "screen_worker", "hotkey", "thread", "speech_prefetch",
                            "read compat_api", "spawn_compat", "thread", "restart_voxen", "thread", "refresh_account",
                            "thread", "restart_translate_server", "tray show=Show Orvane quit=Quit",
                            "title Orvane v2.7.45", "restore", "show_main", "test_hook",
                            "shortcut super+shift+Digit6"));
}

TEST(Setup, FeaturesNotWiredAreSkipped) {
    RecordingHost host;
    // Empty std::function members throw when called, so setup has to test each one first. The
    // host's own steps still run in the usual order, and no thread is started.
    ASSERT_TRUE(setup::run(host, {}));
    EXPECT_THAT(host.calls, ElementsAre("tray show=Show Orvane quit=Quit", "title Orvane v2.7.45", "restore",
                                        "show_main", "test_hook", "shortcut super+shift+Digit6"));
    host.calls.clear();
    // The shortcut is registered even with no screen feature wired, so a press must do nothing
    // rather than throw.
    host.shortcut_handler();
    EXPECT_TRUE(host.calls.empty());
}

TEST(Setup, CompatibilityApiStartsOnlyWhenTheSettingsEnableIt) {
    RecordingHost host;
    // Passing false changes only the answer of compat_api_enabled; spawn_compat stays wired, so
    // its absence below comes from the setting.
    ASSERT_TRUE(setup::run(host, recording_features(host.calls, false)));
    EXPECT_THAT(host.calls, ::testing::Contains("read compat_api"));
    EXPECT_THAT(host.calls, ::testing::Not(::testing::Contains("spawn_compat")));
}

// The process ends after a failed setup, so what setup had started is stopped and its threads
// waited for before the error goes back.
TEST(Setup, ATrayFailureRunsTheExitStepsAndEndsSetupBeforeTheWindow) {
    RecordingHost host;
    // The host records the tray call before it fails, so the tray line still appears in the list
    // below.
    host.tray_error = "no status notifier";
    auto result = setup::run(host, recording_features(host.calls));
    ASSERT_FALSE(result);
    // The host's own reason is kept and gets a prefix that says which step failed.
    EXPECT_EQ(result.error(), "tray icon error: no status notifier");
    // After the tray line come the same nine steps, in the same order, as on a normal exit. The
    // title, the window, the test hook and the shortcut are absent because setup ends here.
    EXPECT_THAT(host.calls,
                ElementsAre("thread", "update_timer", "screen_worker", "hotkey", "thread", "speech_prefetch",
                            "read compat_api", "spawn_compat", "thread", "restart_voxen", "thread", "refresh_account",
                            "thread", "restart_translate_server", "tray show=Show Orvane quit=Quit", "stop_compat",
                            "stop_voxen", "stop_keep_awake", "stop_jobs", "stop_screen_worker", "stop_translate_server",
                            "join_threads", "stop_helpers", "finish_updates"));
}

TEST(Setup, WithoutAMainWindowTheWindowStepDoesNothing) {
    RecordingHost host;
    // Title, restore and show_main all drop out together, while the test hook and the shortcut do
    // not depend on the window.
    host.main_window = false;
    ASSERT_TRUE(setup::run(host, {}));
    EXPECT_THAT(host.calls,
                ElementsAre("tray show=Show Orvane quit=Quit", "test_hook", "shortcut super+shift+Digit6"));
}

TEST(Setup, AShortcutThatCannotBeGrabbedIsReportedAndSetupSucceeds) {
    RecordingHost host;
    host.shortcut_error = "BadAccess (key already grabbed)";
    ASSERT_TRUE(setup::run(host, {}));
    // The message names the keys as a reader would write them, not as the accelerator string
    // passed to the host. It is the last entry, so nothing runs after the failed registration.
    EXPECT_EQ(host.calls.back(), "stderr orvane: failed to register Super+Shift+6 shortcut: BadAccess (key already grabbed)");
}

TEST(Setup, TheShortcutRunsTheScreenFeature) {
    RecordingHost host;
    // A list apart from host.calls, so that only the press can add to it.
    std::vector<std::string> pressed;
    setup::Features f;
    f.screen_shortcut = [&pressed] { pressed.push_back("screen"); };
    ASSERT_TRUE(setup::run(host, f));
    host.shortcut_handler();
    EXPECT_THAT(pressed, ElementsAre("screen"));
}

TEST(TrayMenu, ShowBringsTheWindowBackAndQuitExits) {
    // Items are matched by id and not by their text: "Show Orvane" is what the user reads, yet as
    // an id it does nothing. Unknown and empty ids are ignored without an error.
    const struct {
        const char* id;
        std::vector<std::string> calls;
    } cases[] = {
        {"show", {"show_main"}},
        {"quit", {"exit 0"}},
        {"Show Orvane", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        ASSERT_TRUE(setup::run(host, {}));
        // Drops what setup recorded, including its own show_main, which would otherwise hide a
        // handler that does nothing.
        host.calls.clear();
        host.tray_handler(c.id);
        EXPECT_EQ(host.calls, c.calls) << c.id;
    }
}

TEST(TrayMenu, AClickOnTheIconShowsTheWindow) {
    RecordingHost host;
    ASSERT_TRUE(setup::run(host, {}));
    host.calls.clear();
    // A click has the same effect as the show item of the menu.
    host.tray_click();
    EXPECT_THAT(host.calls, ElementsAre("show_main"));
}

TEST(WindowEvents, MoveAndResizeSaveTheMainWindowAndCloseHides) {
    using K = setup::WindowEventKind;
    // Moves and resizes are saved for main only, while a close request hides whichever window it
    // names. The handler's answer is true just for the close request, which tells the caller to
    // keep the window open.
    const struct {
        const char* label;
        K kind;
        bool prevent_close;
        std::vector<std::string> calls;
    } cases[] = {
        {"main", K::Moved, false, {"save"}},
        {"main", K::Resized, false, {"save"}},
        {"overlay", K::Moved, false, {}},
        {"overlay", K::Resized, false, {}},
        {"main", K::CloseRequested, true, {"hide main"}},
        {"overlay", K::CloseRequested, true, {"hide overlay"}},
        {"main", K::Other, false, {}},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        // The last field is the focus flag, which plays no part in these kinds.
        EXPECT_EQ(setup::on_window_event(host, {}, {c.label, c.kind, false}), c.prevent_close) << c.label;
        EXPECT_EQ(host.calls, c.calls) << c.label;
    }
}

TEST(WindowEvents, FocusStartsAnUpdateCheckOnlyWhenOneCanBeClaimedForTenMinutes) {
    // A check starts only when three things hold: focus was gained, the clock gives a time, and
    // the claim is granted. Each of the last three rows breaks one of them.
    const struct {
        const char* why;
        bool focused;
        std::optional<std::uint64_t> now;
        bool claimed;
        bool checks;
    } cases[] = {
        {"claimed", true, 1'000'000, true, true},
        {"refused", true, 1'000'000, false, false},
        {"focus lost", false, 1'000'000, true, false},
        {"clock before the epoch", true, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        host.now = c.now;
        int started = 0;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> claims;
        setup::Features f;
        // Keeps the arguments of each request and answers as the row says, so a refused claim can
        // be told from one that was not made.
        f.claim_update_check = [&](std::uint64_t now, std::uint64_t interval) {
            claims.emplace_back(now, interval);
            return c.claimed;
        };
        f.start_focus_update_check = [&started] { ++started; };
        EXPECT_FALSE(setup::on_window_event(host, f, {"main", setup::WindowEventKind::Focused, c.focused}));
        EXPECT_EQ(started, c.checks ? 1 : 0) << c.why;
        // "refused" still expects one claim, because the claim is how the handler finds out. The
        // interval is in seconds: 600 is ten minutes.
        if (c.focused && c.now) {
            EXPECT_THAT(claims, ElementsAre(std::pair<std::uint64_t, std::uint64_t>{*c.now, 600})) << c.why;
        } else {
            EXPECT_TRUE(claims.empty()) << c.why;
        }
    }
}

TEST(RunEvents, ExitStopsTheServicesInOrder) {
    RecordingHost host;
    // The second field differs between this call and the one below, and it has no effect on an
    // exit.
    setup::on_run_event(host, recording_features(host.calls), {setup::RunEventKind::Exit, true});
    EXPECT_THAT(host.calls, ElementsAre("stop_compat", "stop_voxen", "stop_keep_awake", "stop_jobs",
                                        "stop_screen_worker",
                                        "stop_translate_server", "join_threads", "stop_helpers", "finish_updates"));

    // Exit steps that are not wired are passed over, and the ones that are wired still run.
    RecordingHost partial;
    setup::Features f;
    f.stop_keep_awake = [&partial] { partial.calls.push_back("stop_keep_awake"); };
    setup::on_run_event(partial, f, {setup::RunEventKind::Exit, false});
    EXPECT_THAT(partial.calls, ElementsAre("stop_keep_awake"));
}

TEST(RunEvents, ReopenShowsTheWindowOnlyWhenNoneIsVisible) {
    // The visible flag counts for Reopen only: the last row has no visible window either, but its
    // kind is ignored.
    const struct {
        setup::RunEventKind kind;
        bool visible;
        std::vector<std::string> calls;
    } cases[] = {
        {setup::RunEventKind::Reopen, false, {"show_main"}},
        {setup::RunEventKind::Reopen, true, {}},
        {setup::RunEventKind::Other, false, {}},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        setup::on_run_event(host, {}, {c.kind, c.visible});
        EXPECT_EQ(host.calls, c.calls);
    }
}

}  // namespace
