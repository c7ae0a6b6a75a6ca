// The assembled application folder, offered 2.7.46 by a fake feed: the timer's check finds it,
// the page shows the update bar, and Restart brings up a new process from the same folder.

#include <csignal>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/running_app.hpp"
#include "fakes/fake_feed_server.hpp"
#include "process/process.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The first run waits for the bar, answers its message and presses Restart a few seconds
// later (time for the picture); the restarted page finds its mark and only answers.
const char* const page_script = R"JS(
if (localStorage.getItem('restart-pressed')) return { restarted: true };
const bar = document.getElementById('update-bar');
for (let i = 0; i < 300 && bar.hidden; i++) await new Promise((r) => setTimeout(r, 100));
localStorage.setItem('restart-pressed', '1');
setTimeout(() => document.getElementById('update-restart').click(), 4000);
return { bar: !bar.hidden, message: document.getElementById('update-msg').textContent };
)JS";

bool log_has(const fs::path& log, const std::string& message) {
    return read_text(log).find(" - " + message + "\n") != std::string::npos;
}

TEST_F(AppTest, TheAssembledFolderFindsTheUpdateShowsTheBarAndRestartsFromItself) {
    const fs::path applications = dir.path() / "Applications";
    fs::create_directories(applications);
    ASSERT_EQ(run_program({std::string(ORVANE_SOURCE_DIR) + "/tools/package", "--assemble",
                           fs::path(ORVANE_BIN_DIR).parent_path().string(), applications.string()}),
              0);
    const fs::path executable = applications / "Orvane 2.7.45.app/Contents/MacOS/orvane";
    ASSERT_TRUE(fs::exists(executable));

    // The check needs a feed that reads; the signature is never verified here.
    fakes::FakeFeedServer feed;
    std::ofstream(dir.path() / "any") << "package";
    ASSERT_EQ(run_program({"minisign", "-G", "-W", "-p", (dir.path() / "k.pub").string(), "-s",
                           (dir.path() / "k.key").string()}),
              0);
    ASSERT_EQ(run_program({"minisign", "-S", "-s", (dir.path() / "k.key").string(), "-m", (dir.path() / "any").string(),
                           "-t", "orvane 2.7.46"}),
              0);
    feed.serve_feed(nlohmann::json{{"version", "2.7.46"},
                                   {"url", feed.url_of("orvane-2.7.46.tar.gz")},
                                   {"signature", read_text(dir.path() / "any.minisig")}}
                        .dump());

    app.set_program(executable);
    app.set_env("OV_NO_RENAME", "1");
    app.set_env("OV_UPDATE_FEED", feed.feed_url());
    app.set_page_script(page_script);
    app.start();

    auto first = app.page_result(90s);
    ASSERT_TRUE(first) << app.output();
    ASSERT_EQ((*first)["result"]["message"], "Orvane 2.7.46 is available") << first->dump() << app.output();
    const fs::path log = dir.path() / "home/Library/Logs/Orvane/updater.log";
    for (int i = 0; i < 100 && !log_has(log, "[launch/timer] 2.7.45: update available 2.7.46"); ++i)
        std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(log_has(log, "[launch/timer] 2.7.45: update available 2.7.46")) << read_text(log);
    EXPECT_TRUE(log_has(log, "[ui] update bar shown 2.7.46")) << read_text(log);
    app.keep_window_picture("update-bar.png");

    // Restart: the first process ends by itself, a new one comes up from the folder.
    fs::remove(dir.path() / "work/page-result.jsonl");
    app.truncate_commands();
    EXPECT_EQ(app.stop_waiting(60s), 0) << app.output();
    auto second = app.page_result(90s);
    ASSERT_TRUE(second) << app.output();
    EXPECT_EQ((*second)["result"]["restarted"], true);
    auto restarted = processes_of(executable);
    ASSERT_EQ(restarted.size(), 1u) << app.output();

    // Its window answers the test hook.
    const std::size_t frames = app.frame_lines(0, 0ms).size();
    app.command("frame");
    EXPECT_GT(app.frame_lines(frames + 1).size(), frames);

    ::kill(restarted[0], SIGTERM);
    for (int i = 0; i < 100 && !processes_of(executable).empty(); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(processes_of(executable).empty());
}

}  // namespace
}  // namespace e2e
