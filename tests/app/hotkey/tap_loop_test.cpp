#include "hotkey/tap_loop.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_key_source.hpp"
#include "fakes/recording_events.hpp"
#include "hotkey/hotkey.hpp"
#include "platform/x_key_source.hpp"
#include "support/own_xvfb.hpp"

namespace hotkey {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> names(const fakes::RecordingEvents& events) {
    std::vector<std::string> out;
    for (const auto& e : events.events()) out.push_back(e.name + (e.payload.is_null() ? "" : " (payload)"));
    return out;
}

// Waits for a condition that another thread brings about; the bound only keeps a broken build
// from hanging the suite.
template <typename Pred>
bool eventually(Pred pred) {
    auto end = std::chrono::steady_clock::now() + 30s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct LoopRun {
    std::vector<std::string> lines;
    int deliveries = 0;
    TapLoopOptions options(std::uint64_t window_ms = 400) {
        TapLoopOptions o;
        o.window_ms = window_ms;
        o.retry_pause = 10ms;
        o.print_line = [this](const std::string& line) { lines.push_back(line); };
        o.start_delivery = [this] { ++deliveries; };
        return o;
    }
};

TEST(TapLoopTest, AccessAtOnceGivesReadyAloneAndDoublePressesDeliver) {
    fakes::RecordingEvents events;
    fakes::FakeKeySource source;
    // A window no machine is slow enough to miss: the pairs are the detector's, not the clock's.
    source.presses = {true, false, false, true, true};
    LoopRun run;
    tap_loop(source, run.options(3'600'000));
    EXPECT_TRUE(run.lines.empty());
    EXPECT_EQ(names(events), (std::vector<std::string>{"hotkey-ready"}));
    // Other keys between the two presses keep the pair; the third press waits for a partner.
    EXPECT_EQ(run.deliveries, 1);
}

TEST(TapLoopTest, ThreeFailedAttemptsTellOnceAskThreeTimesThenReady) {
    fakes::RecordingEvents events;
    fakes::FakeKeySource source;
    source.failures = 3;
    LoopRun run;
    tap_loop(source, run.options());
    EXPECT_EQ(run.lines, std::vector<std::string>{kNoAccessLine});
    EXPECT_EQ(names(events), (std::vector<std::string>{"hotkey-permission", "hotkey-permission",
                                                       "hotkey-permission", "hotkey-ready"}));
    EXPECT_EQ(source.opens, 4);
}

TEST(TapLoopTest, ARefusedSubscriptionEndsTheLoopWithItsLine) {
    fakes::RecordingEvents events;
    fakes::FakeKeySource source;
    source.subscribe_ok = false;
    source.presses = {true, true};
    LoopRun run;
    tap_loop(source, run.options());
    EXPECT_EQ(run.lines, std::vector<std::string>{kSubscribeFailedLine});
    EXPECT_FALSE(source.listened);
    EXPECT_EQ(run.deliveries, 0);
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The X source, counting this process's open descriptors right after each failed attempt (on
// the loop's thread, so no attempt is half-way then).
class CountingXSource : public platform::XKeySource {
public:
    using XKeySource::XKeySource;
    std::mutex mutex;
    std::vector<std::size_t> after_failures;

    bool open() override {
        bool ok = XKeySource::open();
        if (!ok) {
            std::lock_guard lock(mutex);
            after_failures.push_back(open_descriptors());
        }
        return ok;
    }
    std::size_t failures() {
        std::lock_guard lock(mutex);
        return after_failures.size();
    }
};

TEST(TapLoopTest, XSourceAsksUntilTheServerRunsThenIsReadyWithoutLeakingConnections) {
    // A display number with no server now, far above those that other tests' servers take
    // (they take the lowest free ones), so none of them can claim it before this test does.
    int number = 1000 + static_cast<int>(::getpid() % 4000);
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        ++number;
    }
    fakes::RecordingEvents events;
    CountingXSource source(":" + std::to_string(number));
    LoopRun run;
    auto options = run.options();
    std::thread loop([&] { tap_loop(source, options); });

    ASSERT_TRUE(eventually([&] { return source.failures() >= 5; }));
    // Taken before this thread starts the server (which opens descriptors of its own).
    std::vector<std::size_t> counts;
    {
        std::lock_guard lock(source.mutex);
        counts = source.after_failures;
    }
    support::OwnXvfb server(number);
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(eventually([&] { return !events.payloads("hotkey-ready").empty(); }));
    // A broken connection ends the loop for good.
    server.stop();
    loop.join();

    auto seen = names(events);
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen.back(), "hotkey-ready");
    seen.pop_back();
    for (const auto& name : seen) EXPECT_EQ(name, "hotkey-permission");
    EXPECT_EQ(run.lines, std::vector<std::string>{kNoAccessLine});
    for (auto count : counts) EXPECT_EQ(count, counts.front());
}

class SilentDesktop : public Desktop {
public:
    std::string clipboard_text() override { return {}; }
    bool show_main() override { return false; }
};

std::size_t threads() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(HotkeySpawnTest, ASecondSpawnStartsNoThread) {
    // No display at all: the listener keeps asking for access for the rest of this process, so
    // DISPLAY stays unset (the thread reads it whenever it tries).
    ::unsetenv("DISPLAY");
    static SilentDesktop desktop;
    fakes::RecordingEvents events;
    const auto before = threads();
    spawn(desktop, 400);
    EXPECT_EQ(threads(), before + 1);
    spawn(desktop, 400);
    EXPECT_EQ(threads(), before + 1);
    EXPECT_TRUE(eventually([&] { return !events.payloads("hotkey-permission").empty(); }));
}

}  // namespace
}  // namespace hotkey
