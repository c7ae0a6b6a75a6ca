/*
 * Checks how the locale variables of the environment turn into one full language tag and a list of
 * short language codes. Each row sets LANGUAGE, LC_ALL, LC_MESSAGES and LANG, then asks the
 * platform layer for both answers. LANGUAGE is a colon-separated list and is read before the other
 * three, which follow in that order.
 */
#include "platform/preferred_languages.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace {

struct LocaleCase {
    std::string name;
    // Absent and empty are different inputs here, hence optional: one row passes an empty
    // LANGUAGE, others pass none at all.
    std::optional<std::string> language, lc_all, lc_messages, lang;
    std::string first_tag;
    // Expected codes in order of preference, repeats included: en_US:en_GB::pt gives en, en, pt,
    // with the empty entry dropped.
    std::vector<std::string> codes;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class PreferredLanguagesTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(PreferredLanguagesTest, ReadsTheLocaleEnvironmentInOrder) {
    const auto& c = GetParam();
    support::ScopedEnv language("LANGUAGE", c.language);
    support::ScopedEnv all("LC_ALL", c.lc_all);
    support::ScopedEnv messages("LC_MESSAGES", c.lc_messages);
    support::ScopedEnv lang("LANG", c.lang);

    EXPECT_EQ(platform::system_language(), c.first_tag);
    EXPECT_EQ(platform::mac_languages(), c.codes);
}

const std::nullopt_t none = std::nullopt;

// An encoding or modifier suffix is cut off, so de_AT@euro becomes de-AT. C and POSIX, with or
// without an encoding, add nothing and the next variable is read.
INSTANTIATE_TEST_SUITE_P(
    Locales, PreferredLanguagesTest,
    ::testing::Values(
        LocaleCase{"lang_only", none, none, none, "fr_FR.UTF-8", "fr-FR", {"fr"}},
        LocaleCase{"language_list_first_then_lang", "zh_TW:en_GB", none, none, "de_DE.UTF-8", "zh-Hant-TW",
                   {"zh-tw", "en", "de"}},
        LocaleCase{"simplified_chinese", none, none, none, "zh_CN.UTF-8", "zh-Hans-CN", {"zh"}},
        LocaleCase{"hong_kong_is_traditional", none, "zh_HK.UTF-8", none, none, "zh-Hant-HK", {"zh-tw"}},
        LocaleCase{"c_and_posix_are_skipped", "", "C.UTF-8", "POSIX", "C", "", {}},
        LocaleCase{"nothing_set", none, none, none, none, "", {}},
        LocaleCase{"order_and_modifiers", none, "C", "de_AT@euro", "en_US.UTF-8", "de-AT", {"de", "en"}},
        LocaleCase{"duplicates_kept", "en_US:en_GB::pt", none, none, none, "en-US", {"en", "en", "pt"}},
        LocaleCase{"bare_language", "sv", none, none, none, "sv", {"sv"}},
        // Only "zh-Hant" exactly marks Traditional Chinese.
        LocaleCase{"tags_given_as_tags", "zh-Hant-TW:zh-hant-TW:zh-Hans-CN", none, none, none, "zh-Hant-TW",
                   {"zh-tw", "zh", "zh"}}),
    [](const auto& row) { return row.param.name; });

}  // namespace
