/*
 * Drives the language pack commands against a shell script that stands in for the on-device
 * helper. The fixture writes a config naming the script, which logs its arguments to calls.log and
 * prints files that the tests fill in. Tests then compare the JSON reply, the log of helper runs
 * and the stored language choice. Answers and the stored choice must be in place before the
 * command runs, because the script reads its files at that moment.
 */
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/commands/command_support.hpp"
#include "app/runner/script_files.hpp"
#include "settings/settings.hpp"
#include "support/scoped_env.hpp"

namespace {

using command_support::error_of;
using command_support::value_of;
using ojson = nlohmann::ordered_json;
using script_files::read_text;

// An on-device helper that records its command lines and answers from files the test writes:
// languages.json, status-{code}.json (else {}) and prepare.out.
class LanguagePacksTest : public ::testing::Test {
protected:
    LanguagePacksTest() {
        const std::string d = dir.path().string();
        // The log gets one line per run, with the arguments joined by spaces. The status branch
        // closes the single quotes around $2 so that the shell fills in the code: `status en fr`
        // prints status-en.json, or {} when there is no such file.
        helper = script_files::write_script(dir.path(), "ov-ane",
                                            "printf '%s\\n' \"$*\" >> '" + d + "/calls.log'\n"
                                            "case \"$1\" in\n"
                                            "  languages) cat '" + d + "/languages.json' ;;\n"
                                            "  status) f='" + d + "/status-'\"$2\"'.json'; "
                                            "if [ -f \"$f\" ]; then cat \"$f\"; else echo '{}'; fi ;;\n"
                                            "  prepare) cat '" + d + "/prepare.out' ;;\n"
                                            "esac");
        use_helper(helper.string());
        answer("languages.json", "[]");
        answer("prepare.out", "");
    }

    // Tests call this a second time to replace the script with a path that does not exist.
    void use_helper(const std::string& path) {
        command_support::write_config(home.path(), "http://127.0.0.1:9/v1", "[ane]\nhelper = \"" + path + "\"\n");
    }
    void answer(const std::string& file, const std::string& text) { std::ofstream(dir.path() / file) << text; }
    // An empty list is a stored choice of nothing, which differs from nullopt, no choice at all. A
    // failed ASSERT here leaves only this function, so the calling test would go on.
    void store_choice(std::optional<std::vector<std::string>> langs) {
        auto s = settings::default_settings();
        s.langpacks = std::move(langs);
        ASSERT_TRUE(settings::write_settings(s).ok());
    }
    // When the helper never ran there is no log file, which reads as an empty string. Tests rely
    // on that to show that no process was started.
    std::string calls() { return read_text(dir.path() / "calls.log"); }

    support::TempHome home;
    support::TempDir dir;
    std::filesystem::path helper;
    // Fixes the language settings of the environment, so that what is wanted without a stored
    // choice does not vary with the machine. The other three variables are unset to keep them from
    // adding a language of their own.
    support::ScopedEnv language{"LANGUAGE", "de_DE:en_US"};
    support::ScopedEnv lc_all{"LC_ALL", std::nullopt};
    support::ScopedEnv lc_messages{"LC_MESSAGES", std::nullopt};
    support::ScopedEnv lang{"LANG", std::nullopt};
};

TEST_F(LanguagePacksTest, WithoutAChoiceTheDefaultsAndSystemLanguagesAreWanted) {
    answer("languages.json", R"(["en", "fr", "ja", "de", "zh-tw"])");
    // These replies cover the ways a checked code can turn out. en is ready although one pair is
    // unsupported; fr is held back by a single missing pair, de by a status that is not a string,
    // and zh-tw by a reply that is not JSON.
    answer("status-en.json", R"({"en-fr": "installed", "en-de": "unsupported", "en-zh-tw": "installed"})");
    answer("status-fr.json", R"({"fr-en": "installed", "fr-de": "missing"})");
    answer("status-de.json", R"({"de-en": 1})");
    answer("status-zh-tw.json", "not json");

    auto reply = value_of("langpacks_cmd");

    EXPECT_EQ(reply, (ojson{{"asked", false},
                           {"langs",
                            {{{"code", "en"}, {"checked", true}, {"ready", true}},
                             {{"code", "fr"}, {"checked", true}, {"ready", false}},
                             {{"code", "ja"}, {"checked", false}, {"ready", false}},
                             {{"code", "de"}, {"checked", true}, {"ready", false}},
                             {{"code", "zh-tw"}, {"checked", true}, {"ready", false}}}}}));
    // Four of the five listed codes are checked, so five processes run: one for the list and one
    // status run per checked code, each naming the other three in the list's order. ja appears
    // neither as a source nor as a target.
    EXPECT_EQ(calls(),
              "languages\n"
              "status en fr,de,zh-tw\n"
              "status fr en,de,zh-tw\n"
              "status de en,fr,zh-tw\n"
              "status zh-tw en,fr,de\n");
}

TEST_F(LanguagePacksTest, ALanguageNobodyChoseIsNeitherReadyNorAskedAboutEvenWhenAnInstalledRouteReachesIt) {
    // An English and French choice on a machine whose helper would report Catalan and Spanish as
    // reached by installed routes: only the two chosen codes are asked about, n + 1 processes.
    store_choice(std::vector<std::string>{"en", "fr"});
    answer("languages.json", R"(["ca", "en", "es", "fr"])");
    answer("status-en.json", R"({"fr": "installed"})");
    answer("status-fr.json", R"({"en": "installed"})");
    // The script would print these two files if it were asked, so a needless query shows up as an
    // extra status line in the log.
    answer("status-ca.json", R"({"en": "installed", "es": "installed", "fr": "installed"})");
    answer("status-es.json", R"({"ca": "installed", "en": "installed", "fr": "installed"})");

    auto reply = value_of("langpacks_cmd");

    EXPECT_EQ(reply, (ojson{{"asked", true},
                           {"langs",
                            {{{"code", "ca"}, {"checked", false}, {"ready", false}},
                             {{"code", "en"}, {"checked", true}, {"ready", true}},
                             {{"code", "es"}, {"checked", false}, {"ready", false}},
                             {{"code", "fr"}, {"checked", true}, {"ready", true}}}}}));
    EXPECT_EQ(calls(), "languages\nstatus en fr\nstatus fr en\n");
}

TEST_F(LanguagePacksTest, ASingleCheckedCodeIsReadyWithoutAsking) {
    // xx is chosen but not in the helper's list, so it drops out of the reply. That leaves fr
    // without a partner to ask about, and it is ready with no status run.
    store_choice(std::vector<std::string>{"fr", "xx"});
    answer("languages.json", R"(["en", "fr"])");
    EXPECT_EQ(value_of("langpacks_cmd"), (ojson{{"asked", true},
                                               {"langs",
                                                {{{"code", "en"}, {"checked", false}, {"ready", false}},
                                                 {{"code", "fr"}, {"checked", true}, {"ready", true}}}}}));
    EXPECT_EQ(calls(), "languages\n");
}

TEST_F(LanguagePacksTest, AnEmptyStatusReplyCountsAsReady) {
    // No status file: the helper answers {} for every code.
    store_choice(std::vector<std::string>{"en", "fr"});
    answer("languages.json", R"(["fr", "en"])");
    // The choice was stored as en, fr, yet the reply and the status runs follow the helper's
    // order, fr then en.
    EXPECT_EQ(value_of("langpacks_cmd"), (ojson{{"asked", true},
                                               {"langs",
                                                {{{"code", "fr"}, {"checked", true}, {"ready", true}},
                                                 {{"code", "en"}, {"checked", true}, {"ready", true}}}}}));
    EXPECT_EQ(calls(), "languages\nstatus fr en\nstatus en fr\n");
}

TEST_F(LanguagePacksTest, UnexpectedLanguageListGivesNoLanguages) {
    store_choice(std::vector<std::string>{});
    // One entry that is not a string spoils the whole list: en is not kept either.
    answer("languages.json", R"(["en", 3])");
    EXPECT_EQ(value_of("langpacks_cmd"), (ojson{{"asked", true}, {"langs", ojson::array()}}));
}

TEST_F(LanguagePacksTest, MissingHelperGivesAskedAndNoLanguages) {
    use_helper((dir.path() / "no-such-helper").string());
    // No choice is stored here, yet asked is true, unlike in the first test, where the helper runs
    // and asked is false.
    EXPECT_EQ(value_of("langpacks_cmd"), (ojson{{"asked", true}, {"langs", ojson::array()}}));
}

TEST_F(LanguagePacksTest, PrepareLangpacksWithOneCodeStoresItAndRunsNothing) {
    // One code makes no pair, so there is nothing to prepare, but the choice must still be saved.
    EXPECT_EQ(value_of("prepare_langpacks_cmd", {{"langs", {"fr"}}}), ojson::array());
    EXPECT_EQ(settings::read_settings().langpacks, std::vector<std::string>{"fr"});
    EXPECT_EQ(calls(), "");
}

TEST_F(LanguagePacksTest, PrepareLangpacksAsksForEveryPairAmongTheCodes) {
    answer("prepare.out", "{\"state\": \"installed\", \"pair\": \"en-fr\"}\nnoise\n{\"pair\": \"fr-ja\", \"state\": \"declined\"}\n");
    auto reply = value_of("prepare_langpacks_cmd", {{"langs", {"en", "fr", "ja"}}});
    // Each line reaches the page with its keys in the order the helper printed them.
    EXPECT_EQ(reply.dump(), R"([{"state":"installed","pair":"en-fr"},{"pair":"fr-ja","state":"declined"}])");
    // A single run gets the whole list on both sides, where prepare_pair_cmd passes one source and
    // one target.
    EXPECT_EQ(calls(), "prepare en,fr,ja en,fr,ja\n");
    EXPECT_EQ(settings::read_settings().langpacks, (std::vector<std::string>{"en", "fr", "ja"}));
}

TEST_F(LanguagePacksTest, PrepareLangpacksWithoutHelperStillStoresTheChoice) {
    use_helper((dir.path() / "no-such-helper").string());
    EXPECT_EQ(error_of("prepare_langpacks_cmd", {{"langs", {"fr"}}}),
              "the on-device helper is missing from this install");
    // The command has failed by now, so this shows that saving the choice does not depend on the
    // helper.
    EXPECT_EQ(settings::read_settings().langpacks, std::vector<std::string>{"fr"});
}

TEST_F(LanguagePacksTest, PreparePairKeepsOnlyTheJsonLines) {
    answer("prepare.out", "{\"state\": \"installed\"}\n\nplain text\r\n");
    // The source is trimmed and put in lower case before it reaches the helper: " EN " is logged
    // as en. Of the three output lines, the blank one and the plain text are dropped.
    EXPECT_EQ(value_of("prepare_pair_cmd", {{"src", " EN "}, {"tgt", "ko"}}), (ojson{{{"state", "installed"}}}));
    EXPECT_EQ(calls(), "prepare en ko\n");
}

struct RefusedPair {
    std::string src, tgt, error;
};

TEST_F(LanguagePacksTest, PreparePairRefusesWhatIsNotALanguageCode) {
    // The message repeats the refused code as given, so an empty target leaves nothing after the
    // colon. The log stays empty over all three rows, which means the check comes before any
    // process is started.
    for (const auto& c : {RefusedPair{"en;rm -rf", "ko", "not a language code: en;rm -rf"},
                          RefusedPair{"en", "", "not a language code: "},
                          RefusedPair{"en", "k o", "not a language code: k o"}}) {
        EXPECT_EQ(error_of("prepare_pair_cmd", {{"src", c.src}, {"tgt", c.tgt}}), c.error);
    }
    EXPECT_EQ(calls(), "");
}

TEST_F(LanguagePacksTest, PreparePairWithoutHelper) {
    use_helper((dir.path() / "no-such-helper").string());
    // Both codes are well formed, so this error can come only from the helper's absence.
    EXPECT_EQ(error_of("prepare_pair_cmd", {{"src", "en"}, {"tgt", "ko"}}),
              "the on-device helper is missing from this install");
}

}  // namespace
