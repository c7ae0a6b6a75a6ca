// Reading the clipboard's text from a worker thread while the main loop runs, as the hotkey's
// delivery does, against a real owner of the selection.

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/clipboard.hpp"
#include "shell/main_thread.hpp"
#include "support/clipboard_owner.hpp"

namespace shell {
namespace {

using namespace std::chrono_literals;

class ClipboardReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs a display (run through tools/in-test-session)";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        set_main_thread();
    }

    // Reads on another thread with `limit`, running this (the main) thread's loop meanwhile.
    static std::string read(std::chrono::milliseconds limit = 2000ms) {
        auto text = std::async(std::launch::async, [limit] { return read_clipboard_text(limit); });
        while (text.wait_for(0ms) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
        return text.get();
    }
};

TEST_F(ClipboardReadTest, TextComesAsOwnedAndAnImageOrNoOwnerGiveNothing) {
    {
        support::ClipboardOwner owner("  zwei Wörter \n");
        ASSERT_TRUE(owner.owns());
        EXPECT_EQ(read(), "  zwei Wörter \n");
    }
    ASSERT_TRUE(support::wait_clipboard_owned(false));
    EXPECT_EQ(read(), "");
    {
        support::ClipboardOwner owner("\x89PNG\r\n\x1a\n", "image/png");
        ASSERT_TRUE(owner.owns());
        EXPECT_EQ(read(), "");
    }
}

TEST_F(ClipboardReadTest, AStalledOwnerGivesNothingAndItsLateAnswerChangesNothing) {
    support::ClipboardOwner owner("late text");
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(owner.pause());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read(), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2000ms);
    // The owner now answers the abandoned request too; the next read gets its own answer.
    owner.resume();
    EXPECT_EQ(read(10000ms), "late text");
}

}  // namespace
}  // namespace shell
