// When checks run: the timer (with its sleep and clock injected) and the focus handler, with a
// fake updater behind the configured builder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../setup/recording_host.hpp"
#include "fakes/recording_events.hpp"
#include "setup/setup.hpp"
#include "setup/wiring.hpp"
#include "update/self_update.hpp"
#include "update/updater_log.hpp"
#include "support/scoped_env.hpp"

namespace {

using namespace std::chrono_literals;

// Answers the checks it is given, in turn.
class ScriptedUpdater : public update::Updater {
public:
    // The list is borrowed, not owned: it stays with the fixture, so a script carries on where it
    // left off even if a later check is answered by a new updater.
    explicit ScriptedUpdater(std::vector<std::optional<std::string>>* answers) : answers_(answers) {}
    util::Result<std::optional<update::Release>, std::string> check() override {
        // Stays empty when the script has run out, which then reads the same as a scripted
        // nullopt: no update, no error. A check beyond the script therefore does not fail by
        // itself.
        std::optional<std::string> next;
        if (!answers_->empty()) {
            next = answers_->front();
            answers_->erase(answers_->begin());
        }
        if (!next) return std::optional<update::Release>();
        // "fail" is the one reserved answer; other text is taken as the version on offer. The
        // package address is never fetched here, as install() does nothing.
        if (*next == "fail") return util::err(std::string("feed request failed: refused"));
        return std::optional<update::Release>(update::Release{*next, "http://127.0.0.1:1/p", {}, {}});
    }
    util::Result<void, std::string> can_install() override { return {}; }
    util::Result<void, std::string> install(const update::Release&, const update::OnProgress&) override { return {}; }

private:
    std::vector<std::optional<std::string>>* answers_;
};

// Puts the scripted updater behind update::configure with 2.7.45 as the running version, so a
// scripted "2.7.46" counts as newer. UPD_LAST and UPD_LAST_AT are globals that outlive a test,
// which is why a test that depends on their starting value sets it first.
class Checks : public ::testing::Test {
protected:
    void SetUp() override {
        update::UpdaterSettings settings;
        settings.current_version = "2.7.45";
        update::configure(settings, [this](const update::UpdaterSettings&, const std::string&)
                                        -> util::Result<std::unique_ptr<update::Updater>, std::string> {
            return std::unique_ptr<update::Updater>(new ScriptedUpdater(&answers));
        });
    }
    support::TempHome home;
    // Unset for the test, so a feed named in the developer's own environment cannot play a part.
    support::ScopedEnv no_feed{"OV_UPDATE_FEED", std::nullopt};
    std::vector<std::optional<std::string>> answers;
    fakes::RecordingEvents events;
};

// Drives the loop without real waiting: the sleep function moves the fake clock on and returns
// whether to continue. The answers cover no update, a failure and a new version, to show that none
// of them ends the loop or changes the pause.
TEST_F(Checks, TheTimerChecksAfter3SecondsThenEvery1800AfterACheckEnds) {
    answers = {std::nullopt, "fail", "2.7.46"};
    std::vector<std::string> steps;
    std::uint64_t clock = 5000;
    int sleeps = 0;
    update::run_update_timer(
        [&](std::chrono::seconds pause) {
            steps.push_back("sleep " + std::to_string(pause.count()));
            clock += static_cast<std::uint64_t>(pause.count());
            return ++sleeps < 4;  // three checks, then the test ends the loop
        },
        [&] {
            steps.push_back("check");
            update::auto_update_once("launch/timer", clock);
            // Holds after each of the three checks, the failed one included: a check is stamped
            // whatever its result.
            EXPECT_EQ(update::UPD_LAST_AT.load(), clock);
        });
    EXPECT_THAT(steps, testing::ElementsAre("sleep 3", "check", "sleep 1800", "check", "sleep 1800", "check", "sleep 1800"));
    // The checks run at 5003, 6803 and 8603. The fourth sleep moves the clock to 10403 but returns
    // false, so no check follows and the stamp stays at 8603.
    EXPECT_EQ(update::UPD_LAST_AT.load(), 5000u + 3 + 1800 + 1800);
    // Only the end is compared, as the line starts with the real date and time.
    EXPECT_TRUE(update::UPD_LAST.get().ends_with(" - [launch/timer] 2.7.45: update available 2.7.46"));
    // Only the check that found a version announced it; the failure was only logged.
    ASSERT_EQ(events.payloads("update-available").size(), 1u);
    EXPECT_EQ(events.payloads("update-available")[0], "2.7.46");
}

// Tries both sides of the limit with the host's clock at 1,000,000: a last check at 999,401 is 599
// s old and too recent, one at 999,400 is exactly 600 s old and due.
TEST_F(Checks, FocusChecksOnThePoolOnlyWhen600SecondsHavePassed) {
    const setup::Features features = setup::wired_features();
    setup_test::RecordingHost host;
    host.now = 1'000'000;
    answers = {"2.7.46"};

    update::UPD_LAST_AT.store(1'000'000 - 599);
    setup::on_window_event(host, features, {"main", setup::WindowEventKind::Focused, true});
    update::UPD_LAST_AT.store(1'000'000 - 600);
    update::UPD_LAST.set("");
    setup::on_window_event(host, features, {"main", setup::WindowEventKind::Focused, true});

    // The check runs on another thread, so its event is polled for, up to 1000 times 10 ms, or
    // about 10 s; the loop ends as soon as the event is there.
    for (int i = 0; i < 1000 && events.payloads("update-available").empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(events.payloads("update-available").size(), 1u);
    EXPECT_TRUE(update::UPD_LAST.get().ends_with(" - [focus] 2.7.45: update available 2.7.46"));
    // The check stamped the time itself.
    EXPECT_GT(update::UPD_LAST_AT.load(), 1'000'000u - 600);
}

TEST_F(Checks, TwoFocusEventsInQuickSuccessionStartOneCheck) {
    setup::Features features = setup::wired_features();
    int started = 0;
    // Copied out before the member is replaced. A wrapper that called
    // features.start_focus_update_check instead would call itself.
    auto start = features.start_focus_update_check;
    features.start_focus_update_check = [&started, start] {
        ++started;
        start();
    };
    setup_test::RecordingHost host;
    host.now = 1'000'000;
    // The second answer is there so that a second check would have a different version to
    // announce.
    answers = {"2.7.46", "2.7.47"};
    update::UPD_LAST_AT.store(0);

    setup::on_window_event(host, features, {"main", setup::WindowEventKind::Focused, true});
    setup::on_window_event(host, features, {"main", setup::WindowEventKind::Focused, true});
    EXPECT_EQ(started, 1);
    // The first event writes the host's time as it claims the check. The second then sees 0 s
    // passed and is refused, even if the pool has not yet begun the first check.
    EXPECT_EQ(update::UPD_LAST_AT.load(), 1'000'000u);
    for (int i = 0; i < 1000 && events.payloads("update-available").empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(events.payloads("update-available").size(), 1u);
    EXPECT_EQ(events.payloads("update-available")[0], "2.7.46");
}

// With now at 1,000,000 and an interval of 600, a stamp of 999,400 is claimed and 999,401 is not.
// The times are unsigned, so a stamp in the future needs care: a plain subtraction would wrap to a
// huge age and claim the check.
TEST(ClaimCheck, ClaimsOnlyAfterTheIntervalAndStampsInTheSameStep) {
    const struct {
        const char* why;
        std::uint64_t last;
        bool claimed;
    } cases[] = {
        {"never checked", 0, true},
        {"exactly 600 s", 999'400, true},
        {"599 s", 999'401, false},
        {"checked just now", 1'000'000, false},
        // A clock set back since the last check: no time has passed since it yet.
        {"last check in the future", 2'000'000, false},
    };
    for (const auto& c : cases) {
        update::UPD_LAST_AT.store(c.last);
        EXPECT_EQ(update::claim_check(1'000'000, 600), c.claimed) << c.why;
        // A refused claim must leave the old stamp alone; moving it would push the next check
        // further away at each attempt.
        EXPECT_EQ(update::UPD_LAST_AT.load(), c.claimed ? 1'000'000u : c.last) << c.why;
    }
}

}  // namespace
