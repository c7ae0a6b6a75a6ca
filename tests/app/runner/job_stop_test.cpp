// A job that is stopped, because it stopped reporting or because the application quits, ends
// with every process it started, also those in sessions and groups of their own, and nothing of
// it calls a server afterwards.

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_http_server.hpp"
#include "fakes/recording_events.hpp"
#include "runner/script_runner.hpp"
#include "support/scattered_tree.hpp"
#include "support/scoped_env.hpp"

namespace {

using namespace std::chrono_literals;

class JobStopTest : public ::testing::Test {
protected:
    void SetUp() override { server.on("/ping", fakes::Reply::with(200, "{}")); }

    std::vector<std::string> job_args() const {
        return {script.string(), "leader", dir.path().string(), server.origin() + "/ping"};
    }

    // Every process of the tree has ended, and the server hears nothing more from it.
    void expect_nothing_left() {
        const auto pids = support::scattered_pids(dir.path());
        // The leader, the child, the caller, the orphan and the five sessions it waited for.
        EXPECT_GE(pids.size(), 9u);
        EXPECT_EQ(support::left_running(pids), std::vector<pid_t>{});
        ASSERT_GT(server.requests_to("/ping").size(), 0u) << "the caller never called";
        // A request already on its way when the caller was killed may still be read.
        std::this_thread::sleep_for(200ms);
        const auto heard = server.requests_to("/ping").size();
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(server.requests_to("/ping").size(), heard) << "something of the job still calls the server";
    }

    support::TempHome home;
    support::TempDir dir;
    fakes::RecordingEvents recorded;
    fakes::FakeHttpServer server;
    std::filesystem::path script = support::write_scattered_tree(dir.path());
};

TEST_F(JobStopTest, AJobThatStopsReportingEndsWithEverythingItStarted) {
    auto outcome = runner::run_script_while_progressing("/usr/bin/python3", job_args(), "doc-progress", 1s);

    ASSERT_FALSE(outcome.ok()) << outcome.value();
    EXPECT_THAT(outcome.error(), ::testing::MatchesRegex("stopped after [0-9]+ s: no progress for 1 s"));
    ASSERT_TRUE(std::filesystem::exists(dir.path() / "ready")) << "stopped before the whole tree ran";
    expect_nothing_left();
}

TEST_F(JobStopTest, QuittingStopsEveryRunningJobWithEverythingItStarted) {
    auto running = std::async(std::launch::async, [this] {
        return runner::run_script_streaming_timeout("/usr/bin/python3", job_args(), "doc-progress", std::nullopt);
    });
    ASSERT_TRUE(support::scattered_tree_ready(dir.path()));
    ASSERT_TRUE(server.wait_for_request("/ping"));

    runner::stop_running_jobs();

    ASSERT_EQ(running.wait_for(10s), std::future_status::ready) << "the run did not end with its job";
    auto outcome = running.get();
    ASSERT_FALSE(outcome.ok()) << outcome.value();
    EXPECT_EQ(outcome.error(), "stopped: the application is quitting");
    expect_nothing_left();
}

}  // namespace
