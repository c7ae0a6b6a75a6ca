/*
 * Checks how a file of text commands is read: split_lines cuts the text into lines,
 * CommandFileCursor hands out those not seen before, and parse_test_command turns one line into a
 * command, or into nothing if it is not exactly right.
 */
#include "winpos/test_commands.hpp"

#include <gtest/gtest.h>

namespace winpos {
namespace {

// Names are case-sensitive and the number of words must fit. A number has to fill its whole word
// and be finite, so "10px", "inf" and the overflowing "1e999" are refused. The word after shift6
// is taken as it stands, quotes and backslashes included.
TEST(ParseTestCommandTest, ReadsKnownLinesAndNothingElse) {
    const std::pair<const char*, std::optional<TestCommand>> cases[] = {
        {"frame", ReportFrame{}},
        {"  frame\t", ReportFrame{}},
        {"hide", Hide{}},
        {" copy ", Copy{}},
        {"move 100 200", Move{100, 200}},
        {"move\t-20.5   35.25", Move{-20.5, 35.25}},
        {"move +3 1e2", Move{3, 100}},
        // U+3000 (ideographic space) separates words as any white space does.
        {"move\xe3\x80\x80" "1 2", Move{1, 2}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Frame", std::nullopt},
        {"frame now", std::nullopt},
        {"hide hide", std::nullopt},
        {"copy now", std::nullopt},
        {"move 10", std::nullopt},
        {"move 10 abc", std::nullopt},
        {"move 10 20 30", std::nullopt},
        {"move 0x10 5", std::nullopt},
        {"move 10px 5", std::nullopt},
        {"move ++1 5", std::nullopt},
        {"move inf 5", std::nullopt},
        {"move nan 5", std::nullopt},
        {"move 1e999 5", std::nullopt},
        {"shift6 en", ScreenShortcut{"en"}},
        {"shift6 \"zh\\", ScreenShortcut{"\"zh\\"}},
        {"shift6", std::nullopt},
        {"shift6 en fr", std::nullopt},
        {"resize 1 2", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(parse_test_command(line), expected) << "'" << line << "'";
}

// A line end closes a line and does not open another, so "frame\n" is one line; an empty line in
// the middle still counts.
TEST(SplitLinesTest, SplitsAtLineEndsAndDropsCarriageReturns) {
    EXPECT_EQ(split_lines(""), std::vector<std::string>{});
    EXPECT_EQ(split_lines("frame\n"), std::vector<std::string>{"frame"});
    EXPECT_EQ(split_lines("frame\r\nhide"), (std::vector<std::string>{"frame", "hide"}));
    EXPECT_EQ(split_lines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split_lines("\n"), std::vector<std::string>{""});
}

// The cursor is given the whole text each time, not just what was added.
TEST(CommandFileCursorTest, HandsOutEachLineOnce) {
    CommandFileCursor cursor;
    EXPECT_EQ(cursor.take_new("frame\nhide\n"), (std::vector<std::string>{"frame", "hide"}));
    EXPECT_EQ(cursor.take_new("frame\nhide\n"), std::vector<std::string>{});
    EXPECT_EQ(cursor.take_new("frame\nhide\nmove 100 200\n"), std::vector<std::string>{"move 100 200"});
}

// Empty text resets the position to 0, so the first line written afterwards is new.
TEST(CommandFileCursorTest, AfterTruncationOnlyLaterLinesRun) {
    CommandFileCursor cursor;
    cursor.take_new("frame\nhide\nframe\n");
    EXPECT_EQ(cursor.take_new(""), std::vector<std::string>{});
    EXPECT_EQ(cursor.take_new("hide\n"), std::vector<std::string>{"hide"});
}

// Going from three lines to one moves the position back to 1 without running "x"; the second line,
// "y", is then the first new one.
TEST(CommandFileCursorTest, AShorterReplacementRunsNothingUntilItGrows) {
    CommandFileCursor cursor;
    cursor.take_new("a\nb\nc\n");
    EXPECT_EQ(cursor.take_new("x\n"), std::vector<std::string>{});
    EXPECT_EQ(cursor.take_new("x\ny\n"), std::vector<std::string>{"y"});
}

}  // namespace
}  // namespace winpos
