/*
 * Checks how client::detect_lang and client::guess_lang turn an identifier's answer into a
 * language code. The rules around the identifier, such as trimming, cutting and the confidence
 * limit, are tested with a fake that returns a fixed guess and records the text it was given.
 * Other tests leave the second argument out and so run the real identifier on real sentences and
 * single words. detect_lang answers "auto" when it is not sure enough, while guess_lang returns an
 * empty optional only when it has nothing to name.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/detect.hpp"

namespace {

using detect::Guess;

// `answer` is what the fake returns and `expected` is what detect_lang must make of it.
struct FakeCase {
    const char* name;
    std::string text;
    std::optional<Guess> answer;
    const char* expected;
    // What the identifier must have been given; nothing when it must not be asked at all.
    std::optional<std::string> asked;
};

// Counts units, not bytes: 24 times "é" is 24 characters but 48 bytes in UTF-8.
std::string repeat(const std::string& unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += unit;
    return out;
}

// A guess is accepted from a confidence of 0.5, or at any length from 25 characters up: 0.4 gives
// "auto" for 24 letters and "en" for 25. The identifier sees at most 400 characters. In the
// trimming case the leading blanks go first, the cut leaves 398 letters and two spaces, and a
// second trim removes those, so 398 letters are asked about. Codes outside the map, such as "afr",
// pass through unchanged.
TEST(DetectLang, AppliesTheRulesAroundTheIdentifier) {
    const std::vector<FakeCase> cases = {
        {"empty text", "", Guess{"eng", 1.0}, "auto", std::nullopt},
        {"blank text", " \t\n\u3000 ", Guess{"eng", 1.0}, "auto", std::nullopt},
        {"no answer", "Bonjour tout le monde", std::nullopt, "auto", "Bonjour tout le monde"},
        {"24 characters, unsure", repeat("a", 24), Guess{"eng", 0.4}, "auto", repeat("a", 24)},
        {"25 characters, unsure", repeat("a", 25), Guess{"eng", 0.4}, "en", repeat("a", 25)},
        {"24 characters, sure enough", repeat("a", 24), Guess{"eng", 0.5}, "en", repeat("a", 24)},
        {"25 characters counted, not bytes", repeat("é", 24), Guess{"fra", 0.4}, "auto", repeat("é", 24)},
        {"1000 letters judged on 400", repeat("b", 1000), Guess{"deu", 0.01}, "de", repeat("b", 400)},
        {"cut by characters, not bytes", repeat("ж", 1000), Guess{"rus", 0.01}, "ru", repeat("ж", 400)},
        {"trimmed before and after the cut", "  " + repeat("c", 398) + "   tail", Guess{"ita", 0.9}, "it",
         repeat("c", 398)},
        {"Nynorsk", "Eg snakkar nynorsk", Guess{"nno", 0.9}, "no", "Eg snakkar nynorsk"},
        {"Bokmål", "Jeg snakker norsk", Guess{"nob", 0.9}, "no", "Jeg snakker norsk"},
        {"Mandarin", "你好", Guess{"cmn", 0.9}, "zh", "你好"},
        {"outside the map", "Goeie more", Guess{"afr", 0.9}, "afr", "Goeie more"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so its size shows how often the identifier ran for this text alone.
        std::vector<std::string> calls;
        detect::Identifier fake = [&](std::string_view text) {
            // Copies the text, because the view may point into a buffer that is gone once
            // detect_lang returns.
            calls.emplace_back(text);
            return c.answer;
        };
        EXPECT_EQ(client::detect_lang(c.text, fake), c.expected) << c.name;
        // One call exactly; blank text must be settled without asking, even though the fake would
        // have answered "eng" with full confidence.
        if (c.asked) {
            ASSERT_EQ(calls.size(), 1u) << c.name;
            EXPECT_EQ(calls[0], *c.asked) << c.name;
        } else {
            EXPECT_TRUE(calls.empty()) << c.name;
        }
    }
}

struct RealCase {
    const char* text;
    const char* expected;
};

// Close pairs are included on purpose: Dutch and Afrikaans must come out apart, while simplified
// and traditional Chinese both give "zh".
TEST(DetectLang, NamesTheLanguageOfRealSentences) {
    const std::vector<RealCase> cases = {
        {"Ceci est une phrase en français.", "fr"},
        {"The weather is lovely today, so we are going for a walk.", "en"},
        {"Das Wetter ist heute schön, deshalb gehen wir spazieren.", "de"},
        {"Hoy hace buen tiempo, así que vamos a dar un paseo.", "es"},
        {"Oggi il tempo è bello, quindi andiamo a fare una passeggiata.", "it"},
        {"Hoje o tempo está bom, por isso vamos dar um passeio.", "pt"},
        {"Сегодня хорошая погода, поэтому мы идём гулять.", "ru"},
        {"Vandaag is het mooi weer, dus we gaan wandelen.", "nl"},
        {"Dzisiaj jest ładna pogoda, więc idziemy na spacer.", "pl"},
        {"Bugün hava çok güzel, bu yüzden yürüyüşe çıkıyoruz.", "tr"},
        {"Hôm nay trời đẹp nên chúng tôi đi dạo.", "vi"},
        {"اليوم الطقس جميل، لذلك سنذهب في نزهة.", "ar"},
        {"Det er fint vær i dag, så vi går en tur i skogen.", "no"},
        {"Vandaag is dit lekker weer, so ons gaan stap in die park.", "afr"},
        {"今日は天気がいいので、散歩に行きます。", "ja"},
        {"今天天气很好，所以我们去散步。", "zh"},
        {"今天天氣很好，所以我們去散步。", "zh"},
        {"오늘은 날씨가 좋아서 산책을 갑니다.", "ko"},
    };
    for (const auto& c : cases) EXPECT_EQ(client::detect_lang(c.text), c.expected) << c.text;
}

TEST(DetectLang, ShortTextsComeOutByScriptOrNotAtAll) {
    // The script decides here. "東京" is written in Han characters alone and counts as Chinese, but
    // the kana in "東京に行く" make it Japanese.
    const std::vector<RealCase> cases = {
        {"你好", "zh"},       {"谢谢", "zh"},      {"東京", "zh"},       {"こんにちは", "ja"},
        {"ありがとう", "ja"}, {"東京に行く", "ja"}, {"안녕하세요", "ko"}, {"감사합니다", "ko"},
        {"สวัสดี", "th"},       {"שלום", "he"},      {"Καλημέρα", "el"},   {"  你好！ ", "zh"},
        // Too short for CLD2 and written in scripts that several languages share.
        {"Hello", "auto"},    {"Привет", "auto"},  {"42", "auto"},
    };
    for (const auto& c : cases) EXPECT_EQ(client::detect_lang(c.text), c.expected) << c.text;
}

// What detect_lang leaves undecided, guess_lang still names when the identifier has any guess.
TEST(GuessLang, TakesTheIdentifiersGuessHoweverUnsure) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<Guess> answer;
        std::optional<std::string> expected;
    };
    // There is no lower limit on confidence, so 0.1 is enough. Blank text gives nothing although
    // the fake would answer, so the blank check comes before the identifier's guess is used.
    const std::vector<Case> cases = {
        {"unsure", "Hello", Guess{"eng", 0.3}, "en"},
        {"outside the map", "Goeie more", Guess{"afr", 0.1}, "afr"},
        {"no guess", "42", std::nullopt, std::nullopt},
        {"blank", " \n ", Guess{"eng", 1.0}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Captures the case by reference, which is fine because the fake does not outlive the
        // iteration.
        detect::Identifier fake = [&](std::string_view) { return c.answer; };
        EXPECT_EQ(client::guess_lang(c.text, fake), c.expected) << c.name;
    }
    // With the real identifier.
    const std::vector<std::pair<const char*, std::optional<std::string>>> real = {
        {"Hello", "en"}, {"Hola mundo", "es"}, {"Merci", "fr"}, {"Danke", "de"}, {"12345", std::nullopt},
        {"\U0001F600", std::nullopt},
    };
    // Both functions get the same text, which shows the difference between them: detect_lang must
    // say "auto" even where guess_lang names a language.
    for (const auto& [text, expected] : real) {
        EXPECT_EQ(client::detect_lang(text), "auto") << text;
        EXPECT_EQ(client::guess_lang(text), expected) << text;
    }
}

}  // namespace
