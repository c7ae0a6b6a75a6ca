/*
 * Checks the rules for language codes: how raw text becomes a stored code, which codes have an
 * English name, and which strings pass the stricter code check. One test joins detection to the
 * name table by feeding three-letter codes through client::detect_lang and looking up the results.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/detect.hpp"
#include "lang/lang.hpp"

namespace {

// The text is trimmed, then lower-cased, then checked, and the order matters: the Kelvin sign
// passes because it has become k by the time of the check. Hyphens are not checked for position,
// so "-" is accepted here although is_language_code refuses it.
TEST(LangCode, IsTrimmedLowerCasedAndOnlyLettersAndHyphens) {
    struct Case {
        std::string text;
        std::optional<std::string> code;
    };
    const std::vector<Case> cases = {
        {" ZH-TW ", "zh-tw"},
        {"EN", "en"},
        {"-", "-"},
        {" --- ", "---"},
        {"-en", "-en"},
        {"\xE3\x80\x80" "fr\xC2\xA0\n", "fr"},  // ideographic and no-break spaces are white space too
        {"\xE2\x84\xAAo", "ko"},                // the Kelvin sign lower-cases to a plain k
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"en_US", std::nullopt},
        {"pt1", std::nullopt},
        {"zh tw", std::nullopt},
        {"\xC3\xA9n", std::nullopt},  // é stays outside a-z after lower-casing
        {"\xC4\xB0t", std::nullopt},  // İ lower-cases to i and a combining dot
    };
    for (const auto& c : cases) {
        auto code = lang::Lang::from_code(c.text);
        // Stops the test if one side has a value and the other has not, so both can be read below.
        ASSERT_EQ(code.has_value(), c.code.has_value()) << c.text;
        if (code) {
            EXPECT_EQ(code->code(), *c.code) << c.text;
        }
    }
}

// The lookup does not trim or lower-case: ZH and " en" find nothing. Text from outside has to pass
// through Lang::from_code first.
TEST(LangName, MatchesTheCodeExactly) {
    struct Case {
        std::string code;
        std::optional<std::string> name;
    };
    for (const auto& c : std::vector<Case>{{"zh-tw", "Traditional Chinese"},
                                           {"en", "English"},
                                           {"tl", "Filipino"},
                                           {"is", "Icelandic"},
                                           {"ZH", std::nullopt},
                                           {"yue", std::nullopt},
                                           {"zh-TW", std::nullopt},
                                           {" en", std::nullopt},
                                           {"", std::nullopt}}) {
        EXPECT_EQ(lang::lang_name(c.code), c.name) << c.code;
    }
}

// Detection hands its codes to the prompt and the error texts, which name them.
TEST(LangName, KnowsEveryCodeThatDetectionProduces) {
    const std::vector<std::string> identified = {
        "eng", "spa", "cmn", "kor", "fra", "jpn", "deu", "ita", "rus", "por", "ara", "hin", "nld", "pol", "tur", "vie",
        "tha", "ind", "swe", "ukr", "heb", "ell", "ces", "ron", "hun", "fin", "dan", "nob", "nno", "zsm", "pes", "ben",
        "tam", "urd", "swh", "tgl", "cat", "slk", "bul", "hrv", "srp", "lit", "lav", "est", "slv", "isl"};
    for (const auto& three : identified) {
        // The lambda stands in for the language identifier and returns the given code whatever the
        // text, so what is tested is the step from three letters to two.
        std::string code = client::detect_lang("a text long enough to be judged", [&](std::string_view) {
            return std::optional<detect::Guess>(detect::Guess{three, 0.9});
        });
        EXPECT_EQ(code.size(), 2u) << three << " -> " << code;
        EXPECT_TRUE(lang::lang_name(code).has_value()) << three << " -> " << code;
    }
}

// Each hyphen needs a letter on both sides, which rules out a leading, trailing or doubled one.
// Upper case is accepted, but nothing is trimmed, so " fr" fails.
TEST(IsLanguageCode, LettersInHyphenJoinedGroupsOnly) {
    for (const char* good : {"fr", "zh-tw", "ZH-TW", "yue", "x"}) EXPECT_TRUE(lang::is_language_code(good)) << good;
    for (const char* bad : {"", "-", "--no-vl", "-fr", "fr-", "zh--tw", "f r", " fr", "fr\n", "fr;x", "e1", "../fr",
                            "\xC3\xA9"}) {
        EXPECT_FALSE(lang::is_language_code(bad)) << bad;
    }
}

}  // namespace
