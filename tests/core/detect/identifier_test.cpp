/*
 * Tests the parts that the real language identifier is built from: the table from CLD2's codes to
 * ISO 639-3, the rule that decides by script, the letter check, and cld2_identify, which returns a
 * guess with a confidence. The code table is checked against CLD2's own list of languages, so a
 * language that the library adds without an entry here makes the test fail.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <cld2/public/compact_lang_det.h>

#include <optional>
#include <string>
#include <vector>

#include "detect/cld2_codes.hpp"
#include "detect/cld2_identifier.hpp"
#include "detect/script_rule.hpp"

namespace {

TEST(Cld2Codes, EveryLanguageOfCld2HasAnIso639_3Code) {
    // Walks the library's enum instead of a list kept here. Codes that are not skipped below must
    // have a three-letter counterpart.
    for (int i = 0; i < CLD2::NUM_LANGUAGES; ++i) {
        std::string code = CLD2::LanguageCode(static_cast<CLD2::Language>(i));
        // Unused slots, the "unknown" values, text of a script with no language ("xx-Hang",
        // "zzh"), and Bihari, a group with no code of its own.
        if (code.empty() || code == "un" || code == "xxx" || code == "bh" || code.rfind("xx-", 0) == 0 ||
            code.rfind("zz", 0) == 0)
            continue;
        auto iso = detect::iso639_3_of_cld2(code);
        ASSERT_TRUE(iso.has_value()) << code;
        EXPECT_EQ(iso->size(), 3u) << code;
    }
}

// Several codes may share one result: both Chinese codes give "cmn", and Bosnian is folded into
// Croatian as "hrv". "iw" and "jw" are older codes for Hebrew and Javanese.
TEST(Cld2Codes, MapsTheCodesThatDifferFromTheirLanguage) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"zh", "cmn"}, {"zh-Hant", "cmn"}, {"no", "nob"}, {"nn", "nno"}, {"ms", "zsm"}, {"fa", "pes"},
        {"sw", "swh"}, {"tl", "tgl"},      {"iw", "heb"}, {"hr", "hrv"}, {"sr", "srp"}, {"bs", "hrv"},
        {"jw", "jav"}, {"en", "eng"},
    };
    for (const auto& [cld2, iso] : cases) {
        auto got = detect::iso639_3_of_cld2(cld2);
        ASSERT_TRUE(got.has_value()) << cld2;
        EXPECT_EQ(*got, iso) << cld2;
    }
    EXPECT_FALSE(detect::iso639_3_of_cld2("un").has_value());
}

struct ScriptCase {
    const char* text;
    std::optional<detect::Guess> expected;
};

// The confidence is the script's share of the letters; spaces, digits and punctuation do not
// count. "안녕 OK 세상" has four Hangul letters and two Latin ones, so 4/6, while "iPhone 사용법" has
// three out of nine and gets no answer. Han characters count towards Japanese when kana are
// present and towards Korean when Hangul is, which is why "東京に" and "韓國 사람" reach 1.0.
TEST(ScriptRule, DecidesOnlyForAScriptOfOneLanguageHoldingMostLetters) {
    const std::vector<ScriptCase> cases = {
        {"你好", detect::Guess{"cmn", 1.0}},
        {"東京に", detect::Guess{"jpn", 1.0}},
        {"カタカナ", detect::Guess{"jpn", 1.0}},
        {"韓國 사람", detect::Guess{"kor", 1.0}},
        {"안녕 OK 세상", detect::Guess{"kor", 4.0 / 6.0}},
        {"สวัสดี", detect::Guess{"tha", 1.0}},
        {"שלום!", detect::Guess{"heb", 1.0}},
        {"Καλημέρα", detect::Guess{"ell", 1.0}},
        {"iPhone 사용법", std::nullopt},
        {"Hello", std::nullopt},
        {"Привет", std::nullopt},
        {"123 !?…", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = detect::guess_by_script(c.text);
        // Compared first, so that after the check below both optionals are known to hold a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (!got) continue;
        EXPECT_EQ(got->iso639_3, c.expected->iso639_3) << c.text;
        EXPECT_DOUBLE_EQ(got->confidence, c.expected->confidence) << c.text;
    }
}

TEST(ScriptRule, FindsLettersOfAnyScriptAndNothingElse) {
    // Most texts are spelled as UTF-8 bytes, as some of them are invisible or not valid UTF-8. A
    // lone ff byte must count as no letter.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"Hi!", true},
        {"\xC3\xA9", true},  // é alone
        {"\xD0\x9F\xD1\x80\xD0\xB8", true},
        {"\xE4\xBD\xA0", true},
        {"\xD8\xB3", true},
        {"! 123", false},
        {"\xC2\xA1\xC2\xBF\xE2\x80\xA6", false},  // ¡¿…
        {"\xF0\x9F\x98\x80", false},
        {"\xEF\xBC\x81\xEF\xBC\x91", false},  // full-width ! and 1
        {"\xEF\xBB\xBF\xE2\x80\x8B\xE3\x80\x80", false},  // BOM, zero-width and ideographic spaces
        {"\xFF", false},
        {"", false},
    };
    for (const auto& [text, letters] : cases) EXPECT_EQ(detect::has_letters(text), letters) << text;
}

// Half confidence is the limit from which detect_lang accepts a short text, so "Hello" falling
// below it here is what makes detect_lang answer "auto" there.
TEST(Cld2Identifier, OnlyClearAnswersReachHalfConfidence) {
    struct Case {
        const char* text;
        bool sure;
    };
    const std::vector<Case> cases = {
        {"Ceci est une phrase en français.", true},
        {"你好", true},
        {"Hello", false},
        {"Привет", false},
        {"Hello w\xff\xfeorld", false},
    };
    for (const auto& c : cases) {
        auto guess = detect::cld2_identify(c.text);
        // No guess counts as zero confidence, so an unsure case passes with either a weak guess or
        // none.
        double confidence = guess ? guess->confidence : 0.0;
        EXPECT_LE(confidence, 1.0) << c.text;
        if (c.sure) {
            EXPECT_GE(confidence, 0.5) << c.text;
        } else {
            EXPECT_LT(confidence, 0.5) << c.text;
        }
    }
    // Digits alone must give no guess at all, not just a weak one; guess_lang relies on this to
    // return nothing for "12345".
    EXPECT_FALSE(detect::cld2_identify("12345 67890").has_value());
}

}  // namespace
