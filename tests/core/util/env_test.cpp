/*
 * Gives HOME an unset, an empty, a broken and a well-formed value in turn and checks what
 * util::env_text and util::home_or_tmp make of each.
 */
#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "util/env.hpp"

namespace {

TEST(EnvText, AnswersOnlyValidUtf8AndTellsEmptyFromUnset) {
    const struct {
        // An empty optional unsets the variable, which must stay distinct from setting it to "".
        std::optional<std::string> value;
        std::optional<std::string> text;
        std::string home;
    } cases[] = {
        {std::nullopt, std::nullopt, "/tmp"},
        {"", "", "/tmp"},
        {"/home/\xff", std::nullopt, "/tmp"},
        {"/home/zo\xc3\xab", "/home/zo\xc3\xab", "/home/zo\xc3\xab"},
    };
    for (const auto& c : cases) {
        support::ScopedEnv home("HOME", c.value);
        EXPECT_EQ(util::env_text("HOME"), c.text) << c.value.value_or("(unset)");
        EXPECT_EQ(util::home_or_tmp(), c.home) << c.value.value_or("(unset)");
    }
}

}  // namespace
