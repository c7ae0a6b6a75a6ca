/*
 * Runs the key listener against a private X server and checks which presses it reports as the copy
 * chord. SetUp opens and subscribes the source, then starts a thread that appends one flag per key
 * press to a shared list. The tests inject key events over a second connection and wait until the
 * list has grown by the expected amount. TearDown stops the server first, because that is what
 * lets the listening thread return and be joined.
 */
#include "platform/x_key_source.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "process/spawn.hpp"
#include "support/own_xvfb.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;

// One key event by hardware key code, so that the layout does not decide which key is struck.
struct Stroke {
    KeyCode key;
    bool down;
};

// The listener on a server of the test's own, fed key events through XTest by exact key code.
class XKeySourceTest : public ::testing::Test {
protected:
    // The source is subscribed before the thread starts and before any stroke is sent, so no press
    // can come too early. A failed ASSERT leaves here at once and TearDown still runs, which is
    // why it checks the connection and the thread first.
    void SetUp() override {
        ASSERT_TRUE(server.running());
        source = std::make_unique<XKeySource>(server.display());
        ASSERT_TRUE(source->open());
        ASSERT_TRUE(source->subscribe());
        listener = std::thread([this] {
            source->listen([this](bool chord) {
                std::lock_guard lock(mutex);
                presses.push_back(chord);
            });
        });
        keyboard = XOpenDisplay(server.display().c_str());
        ASSERT_NE(keyboard, nullptr);
        // Taken before any test changes the layout, so that later code can strike the key that
        // used to type c.
        old_c = code(XK_c);
    }
    void TearDown() override {
        if (keyboard) XCloseDisplay(keyboard);
        // The listener ends when its server goes away.
        server.stop();
        // Destroying a std::thread that is still joinable ends the whole process, so the join must
        // come before the fixture goes.
        if (listener.joinable()) listener.join();
    }

    // The key code of a keysym in the layout now in force (read afresh, after a layout change).
    KeyCode code(KeySym sym) {
        // Xlib keeps the keyboard mapping it has fetched per connection, so a long-lived
        // connection could still answer with the old layout.
        Display* fresh = XOpenDisplay(server.display().c_str());
        KeyCode k = XKeysymToKeycode(fresh, sym);
        XCloseDisplay(fresh);
        return k;
    }

    // Waits for setxkbmap to exit, so the new layout is in force on return. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void set_layout(const std::vector<std::string>& args) {
        process::SpawnOptions options;
        options.argv = {"setxkbmap", "-display", server.display()};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        auto child = process::spawn(options);
        ASSERT_TRUE(child.ok());
        auto status = process::wait_status(child.value().pid);
        ASSERT_TRUE(status.ok());
        ASSERT_EQ(status.value(), 0);
    }

    // Sends the strokes back to back, then a lone key as a fence: once the listener has reported
    // the fence, it has reported every press before it. True when any press of the strokes was
    // the copy chord.
    bool chord_in(const std::vector<Stroke>& strokes) {
        // The list is not cleared between calls, so each call counts from where the last one
        // ended.
        std::size_t before = reported();
        std::size_t downs = 0;
        for (const auto& s : strokes) {
            XTestFakeKeyEvent(keyboard, s.key, s.down ? True : False, CurrentTime);
            // The listener reports presses but not releases, so only these count towards the
            // expected total.
            if (s.down) ++downs;
        }
        const KeyCode fence = code(XK_space);
        XTestFakeKeyEvent(keyboard, fence, True, CurrentTime);
        XTestFakeKeyEvent(keyboard, fence, False, CurrentTime);
        // XTest requests are only queued until now; this sends them and waits until the server has
        // handled them.
        XSync(keyboard, False);
        auto end = std::chrono::steady_clock::now() + 30s;
        while (reported() < before + downs + 1 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(5ms);
        }
        std::lock_guard lock(mutex);
        EXPECT_EQ(presses.size(), before + downs + 1) << "the listener missed or added presses";
        EXPECT_FALSE(presses.back()) << "the fence counted as the chord";
        bool any = false;
        // Leaves out the fence. For ctrl+c on an empty list, index 0 is ctrl, 1 is c and 2 the
        // fence, so 0 and 1 are read. The size check covers a wait that ran out.
        for (std::size_t i = before; i < before + downs && i < presses.size(); ++i) any = any || presses[i];
        return any;
    }

    std::size_t reported() {
        std::lock_guard lock(mutex);
        return presses.size();
    }

    // A chord of `mods` held around a tap of `key`.
    static std::vector<Stroke> chord(std::vector<KeyCode> mods, KeyCode key) {
        // Modifiers are released in reverse, and none stays down to colour the next chord: ctrl
        // and shift around c give ctrl down, shift down, c down, c up, shift up, ctrl up.
        std::vector<Stroke> s;
        for (auto m : mods) s.push_back({m, true});
        s.push_back({key, true});
        s.push_back({key, false});
        for (auto it = mods.rbegin(); it != mods.rend(); ++it) s.push_back({*it, false});
        return s;
    }

    support::OwnXvfb server;
    std::unique_ptr<XKeySource> source;
    std::thread listener;
    std::mutex mutex;
    // Written by the listener thread and read by the test, so touch it only under the mutex.
    // vector<bool> packs its flags into shared words, so even separate elements may not be used
    // without it.
    std::vector<bool> presses;
    Display* keyboard = nullptr;
    KeyCode old_c = 0;
};

TEST_F(XKeySourceTest, ControlOrSuperWithCIsTheChordWhateverElseIsHeld) {
    const KeyCode ctrl = code(XK_Control_L), super = code(XK_Super_L), shift = code(XK_Shift_L),
                  alt = code(XK_Alt_L), c = code(XK_c), x = code(XK_x);
    // The last entry strikes the same keys as the first but lets go of ctrl early: the modifier
    // must be down at the moment c is pressed.
    const std::vector<std::pair<std::string, std::pair<std::vector<Stroke>, bool>>> cases = {
        {"ctrl+c", {chord({ctrl}, c), true}},
        {"super+c", {chord({super}, c), true}},
        {"ctrl+shift+c", {chord({ctrl, shift}, c), true}},
        {"ctrl+alt+c", {chord({ctrl, alt}, c), true}},
        {"c", {chord({}, c), false}},
        {"shift+c", {chord({shift}, c), false}},
        {"alt+c", {chord({alt}, c), false}},
        {"ctrl+x", {chord({ctrl}, x), false}},
        {"ctrl released before c", {{{ctrl, true}, {ctrl, false}, {c, true}, {c, false}}, false}},
    };
    for (const auto& [name, test] : cases) EXPECT_EQ(chord_in(test.first), test.second) << name;
}

TEST_F(XKeySourceTest, ALayoutChangeWhileListeningMovesTheChordToTheKeyThatNowTypesC) {
    const KeyCode ctrl = code(XK_Control_L);
    set_layout({"us", "-variant", "dvorak"});
    const KeyCode new_c = code(XK_c);
    // Without a real move of the key the two checks below would contradict each other.
    ASSERT_NE(new_c, old_c);
    EXPECT_TRUE(chord_in(chord({ctrl}, new_c)));
    EXPECT_FALSE(chord_in(chord({ctrl}, old_c)));
}

// Both key codes come from before the change and still name the same keys afterwards. With the
// Russian group first, c is found only in the second group.
TEST_F(XKeySourceTest, WithARussianLayoutFirstTheCKeyOfTheLatinGroupCounts) {
    const KeyCode ctrl = code(XK_Control_L), x = code(XK_x);
    set_layout({"-layout", "ru,us"});
    EXPECT_TRUE(chord_in(chord({ctrl}, old_c)));
    EXPECT_FALSE(chord_in(chord({ctrl}, x)));
}

}  // namespace
}  // namespace platform
