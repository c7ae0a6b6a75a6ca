/*
 * Checks how accelerator text is split into modifiers and one key, and the exact error text when a
 * part is not understood.
 */
#include <gtest/gtest.h>

#include "shortcut/accelerator.hpp"

namespace {

using shortcut::Accelerator;

TEST(ParseAccelerator, ReadsModifiersAndOneKey) {
    // The flags stand for super, shift, ctrl and alt, in that order. "command" counts as super and
    // "option" as alt, and KeyQ becomes a lower-case q.
    const struct {
        const char* text;
        Accelerator expected;
    } cases[] = {
        {"super+shift+Digit6", {true, true, false, false, "6"}},
        {"Ctrl+Alt+KeyQ", {false, false, true, true, "q"}},
        {"command+option+F12", {true, false, false, true, "F12"}},
        {"F1", {false, false, false, false, "F1"}},
    };
    for (const auto& c : cases) {
        auto parsed = shortcut::parse_accelerator(c.text);
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
}

TEST(ParseAccelerator, NamesWhatItDoesNotUnderstand) {
    // Only the part after the last plus is the key; all parts before it must be modifiers. So
    // "Digit6+shift" fails on Digit6, and a trailing plus leaves an empty key.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"hyper+Digit6", "unknown modifier \"hyper\""},
        {"super+shift+6", "unknown key \"6\""},
        {"super+shift+", "unknown key \"\""},
        {"", "unknown key \"\""},
        {"shift+Digit10", "unknown key \"Digit10\""},
        {"F13", "unknown key \"F13\""},
        {"F01", "unknown key \"F01\""},
        {"Keya", "unknown key \"Keya\""},
        {"CmdOrCtrl+KeyA", "unknown modifier \"CmdOrCtrl\""},
        {"Digit6+shift", "unknown modifier \"Digit6\""},
    };
    for (const auto& c : cases) {
        auto parsed = shortcut::parse_accelerator(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error(), c.error) << c.text;
    }
}

}  // namespace
