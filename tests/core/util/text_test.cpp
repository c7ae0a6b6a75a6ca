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

}  // namespace
