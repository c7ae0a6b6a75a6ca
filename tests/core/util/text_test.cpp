#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "util/text.hpp"

namespace {

TEST(LastNonBlankLine, FindsTheLastLineWithTextAndKeepsItAsWritten) {
    struct Case {
        std::string output;
        std::optional<std::string> line;
    };
    for (const auto& c : {
             Case{"first\n  the reason \n\n \t\n", "  the reason "},
             Case{"a\nno line feed at the end", "no line feed at the end"},
             Case{"windows\r\n\r\n", "windows"},
             Case{"bad byte \xff\n", "bad byte \xEF\xBF\xBD"},
             Case{"\xE3\x80\x80\n", std::nullopt},  // an ideographic space is blank too
             Case{" \n\r\n\n", std::nullopt},
             Case{"", std::nullopt},
         }) {
        EXPECT_EQ(util::last_non_blank_line(c.output), c.line) << c.output;
    }
}

TEST(ControlsAsSpaces, LeavesLineBreaksTabsAndEveryOtherCharacterInPlace) {
    using namespace std::string_literals;
    struct Case {
        std::string text;
        std::string cleaned;
    };
    for (const auto& c : {
             Case{"Hello\0world.\0"s, "Hello world. "},
             Case{"a\x01" "b\x1B[0mc\x7F", "a b [0mc "},
             Case{"one\ttwo\r\nthree\v\ffour", "one\ttwo\r\nthree\v\ffour"},
             // C1 controls are two bytes each; the next-line break (U+0085) is a line break.
             Case{"x\xC2\x80y\xC2\x9Fz\xC2\x85w", "x y z\xC2\x85w"},
             // Letters, a no-break space and invalid bytes are not controls.
             Case{"caf\xC3\xA9\xC2\xA0\xFF\xC2", "caf\xC3\xA9\xC2\xA0\xFF\xC2"},
         }) {
        EXPECT_EQ(util::controls_as_spaces(c.text), c.cleaned) << c.text;
    }
}

}  // namespace
