/*
 * Checks the commands that deal with the system around the application, through their answers or
 * their error text. No case here opens a settings pane or keeps the machine awake.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/command_support.hpp"
#include "support/scoped_env.hpp"

namespace {

using command_support::error_of;
using command_support::value_of;

TEST(SystemCommands, UnknownPanesAreRefused) {
    for (const char* pane : {"Input", "camera"}) EXPECT_EQ(error_of("open_privacy_cmd", {{"pane", pane}}), "unknown pane");
    EXPECT_NE(error_of("open_privacy_cmd", nlohmann::json::object()).find("missing required key pane"),
              std::string::npos);
}

TEST(SystemCommands, SystemLanguageIsTheFirstPreferredTag) {
    // These three variables take precedence over LANG, so they are unset to let LANG alone decide.
    // fr_CA.UTF-8 then loses its encoding and gets a hyphen, and the C locale, which names no
    // language, gives an empty string.
    support::ScopedEnv language("LANGUAGE", std::nullopt);
    support::ScopedEnv all("LC_ALL", std::nullopt);
    support::ScopedEnv messages("LC_MESSAGES", std::nullopt);
    support::ScopedEnv lang("LANG", "fr_CA.UTF-8");
    EXPECT_EQ(value_of("system_language_cmd"), "fr-CA");
    lang.set("C.UTF-8");
    EXPECT_EQ(value_of("system_language_cmd"), "");
}

TEST(SystemCommands, KeepAwakeOffWithNothingRunningAnswersNull) {
    EXPECT_EQ(value_of("keep_awake_cmd", {{"on", false}}), nullptr);
    EXPECT_NE(error_of("keep_awake_cmd", {{"on", "yes"}}).find("invalid args `on` for command `keep_awake_cmd`"),
              std::string::npos);
}

}  // namespace
