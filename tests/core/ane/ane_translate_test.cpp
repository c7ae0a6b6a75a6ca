/*
 * Checks translation through an external helper program, replaced here by a fake whose exit code
 * and output a test sets in advance. The client passes the languages as arguments and the text on
 * standard input, then reads a JSON object from standard output. The exit code and standard error
 * decide between a missing language pair and a helper that is unavailable. The fake keeps the
 * arguments and input it was given, so both directions can be checked.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "ane/ane.hpp"
#include "fakes/fake_ane.hpp"
#include "support/scoped_env.hpp"

namespace {

using error::TranslateError;

// Points the client at the fake by its path. The helper has to outlive the calls made with these
// settings.
config::Ane settings_for(const fakes::FakeAne& helper) {
    config::Ane settings;
    settings.helper = helper.path().string();
    return settings;
}

TEST(AneTranslate, StartsTheHelperWithTheTargetAndTheKnownSource) {
    fakes::FakeAne helper;
    helper.answer(0, R"({"text":"Hola","source":"en"})");

    auto detected = ane::translate(settings_for(helper), "  Hello\n", "es");
    ASSERT_TRUE(detected.ok()) << detected.error().message();
    EXPECT_EQ(*detected, (client::Translation{"Hola", "en"}));
    // With no source given there is no third argument, and the source in the result, en, comes
    // from the helper's reply.
    EXPECT_EQ(helper.args(), (std::vector<std::string>{"translate", "es"}));
    // The text reaches the helper untrimmed, with its leading spaces and final newline.
    EXPECT_EQ(helper.input(), "  Hello\n");

    auto known = ane::translate(settings_for(helper), "Hello", "es", "en");
    ASSERT_TRUE(known.ok());
    EXPECT_EQ(helper.args(), (std::vector<std::string>{"translate", "es", "en"}));
}

TEST(AneTranslate, ReadsTheHelpersExit) {
    struct Case {
        std::string name;
        int exit_code;
        std::string out;
        std::string err;
        std::optional<client::Translation> translation;
        TranslateError error;
    };
    // Missing or non-string fields still make a translation, with empty text and auto as the
    // source. On exit 5, a pair written as a->b after any repeated ov-ane prefixes means the
    // language is not installed: zh-tw->yue gives NotDownloaded("zh-tw", "yue"). Without an arrow,
    // or on another code, the trimmed error text becomes the detail and standard output is
    // ignored.
    const std::vector<Case> cases = {
        {"text only", 0, R"({"text":"Hi"})", "", client::Translation{"Hi", "auto"}, {}},
        {"empty object", 0, "{}", "", client::Translation{"", "auto"}, {}},
        {"not strings", 0, R"({"text":1,"source":2})", "", client::Translation{"", "auto"}, {}},
        {"pair missing", 5, "", "ov-ane: en->ko is not installed (Debian package x)\n", std::nullopt,
         TranslateError::NotDownloaded("en", "ko")},
        {"pair after repeated prefixes", 5, "", "  ov-ane: ov-ane: zh-tw->yue\n", std::nullopt,
         TranslateError::NotDownloaded("zh-tw", "yue")},
        {"exit 5 without a pair", 5, "", "ov-ane: en ko missing", std::nullopt,
         TranslateError::AneUnavailable("ov-ane: en ko missing")},
        {"other failure", 1, "{\"text\":\"ignored\"}", "  ov-ane: boom \n", std::nullopt,
         TranslateError::AneUnavailable("ov-ane: boom")},
        {"silent failure", 3, "", "", std::nullopt, TranslateError::AneUnavailable("")},
        // An answer that is not an object is no translation, not an empty one.
        {"array", 0, "[]\n", "", std::nullopt, TranslateError::AneUnavailable("ov-ane answered []")},
        {"deep nesting", 0, std::string(100'000, '[') + std::string(100'000, ']'), "", std::nullopt,
         TranslateError::AneUnavailable("the JSON nests deeper than 256 levels")},
    };
    fakes::FakeAne helper;
    for (const auto& c : cases) {
        // Replaces the previous answer, so one fake serves the whole table.
        helper.answer(c.exit_code, c.out, c.err);
        auto result = ane::translate(settings_for(helper), "text", "ko");
        if (c.translation) {
            ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().message();
            EXPECT_EQ(*result, *c.translation) << c.name;
        } else {
            ASSERT_FALSE(result.ok()) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name << ": " << result.error().message();
        }
    }
}

TEST(AneTranslate, AReplyThatIsNotJsonIsUnavailable) {
    fakes::FakeAne helper;
    helper.answer(0, "Hola");
    auto result = ane::translate(settings_for(helper), "Hello", "es");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind(), TranslateError::Kind::AneUnavailable);
    // The parser words the rest of the message, so just this part is compared.
    EXPECT_NE(result.error().detail().find("parse error"), std::string::npos) << result.error().detail();
}

TEST(AneTranslate, AHelperThatCannotRunIsUnavailable) {
    support::TempDir dir;
    auto not_executable = dir.path() / "ov-ane";
    // A newly created file has no execute permission, so the start fails although the file exists.
    // That must give a different detail from a path that does not exist.
    std::ofstream(not_executable) << "#!/bin/sh\n";

    struct Case {
        std::string helper;
        std::string detail;
    };
    for (const auto& c : {Case{"/nonexistent/ov-ane", "ov-ane helper not found"},
                          Case{not_executable.string(), "ov-ane: Permission denied"}}) {
        config::Ane settings;
        settings.helper = c.helper;
        auto result = ane::translate(settings, "Hello", "es");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), TranslateError::AneUnavailable(c.detail)) << c.helper;
    }
}

TEST(AneTranslate, AHelperThatWritesMuchBeforeReadingDoesNotDeadlock) {
    fakes::FakeAne helper;
    // 2 << 20 is 2097152 bytes, far more than a pipe holds by default on Linux. The helper writes
    // this much before it reads, and the input is just as large. A client that wrote everything
    // before reading would block while the helper was blocked too.
    helper.flood_before_reading(2 << 20);
    helper.answer(0, R"({"text":"done","source":"en"})");
    std::string text(2 << 20, 'w');

    auto result = ane::translate(settings_for(helper), text, "es");
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result->text, "done");
    // Shows that the input arrived in full, and was not cut short when the helper began to write.
    EXPECT_EQ(helper.input().size(), text.size());
}

}  // namespace
