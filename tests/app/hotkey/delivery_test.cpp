/*
 * Runs deliver() against a scripted desktop and a recorder of emitted events. Each test sets
 * clipboard and has_window, calls deliver() once, then judges it by how often the window was shown
 * and what was recorded.
 */
#include "hotkey/hotkey.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/recording_events.hpp"

namespace hotkey {
namespace {

class FakeDesktop : public Desktop {
public:
    std::string clipboard;
    bool has_window = true;
    int shows = 0;

    std::string clipboard_text() override { return clipboard; }
    bool show_main() override {
        ++shows;
        return has_window;
    }
};

TEST(DeliveryTest, TextIsShownAndEmittedAsReadUntrimmed) {
    fakes::RecordingEvents events;
    FakeDesktop desktop;
    desktop.clipboard = "  word \n";
    deliver(desktop);
    EXPECT_EQ(desktop.shows, 1);
    EXPECT_EQ(events.payloads("hotkey-text"), (std::vector<nlohmann::json>{"  word \n"}));
}

TEST(DeliveryTest, BlankTextOrNoMainWindowEmitsNothing) {
    struct Case {
        std::string clipboard;
        bool has_window;
        bool shown;
    };
    const Case cases[] = {
        {"", true, false},
        {" \n\t\r\n  ", true, false},
        // U+3000, an ideographic space: blank too.
        {"\xe3\x80\x80", true, false},
        {"word", false, true},
    };
    // Both fakes are built anew for each row, so the counts belong to one call. Blank text must
    // stop before show_main(), while "word" without a window costs one show and still emits
    // nothing.
    for (const auto& c : cases) {
        fakes::RecordingEvents events;
        FakeDesktop desktop;
        desktop.clipboard = c.clipboard;
        desktop.has_window = c.has_window;
        deliver(desktop);
        EXPECT_EQ(desktop.shows, c.shown ? 1 : 0) << c.clipboard;
        EXPECT_TRUE(events.events().empty()) << c.clipboard;
    }
}

}  // namespace
}  // namespace hotkey
