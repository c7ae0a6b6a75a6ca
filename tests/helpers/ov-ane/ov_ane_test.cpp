#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "client/detect.hpp"
#include "process/process.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;

process::Output run_helper(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
    auto ran = process::run({std::string(ORVANE_BIN_DIR) + "/ov-ane", std::move(args), std::move(input)});
    EXPECT_TRUE(ran.ok()) << (ran.ok() ? "" : ran.error());
    return ran.ok() ? *ran : process::Output{};
}

TEST(OvAne, TranslatesThroughApertium) {
    struct Case {
        std::vector<std::string> args;
        std::string text;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"translate", "es"}, "The cat is sleeping on the table.",
         R"({"text":"El gato está durmiendo en la mesa.","source":"en"})"},
        {{"translate", "es", "en"}, "The cat is sleeping on the table.\n",
         R"({"text":"El gato está durmiendo en la mesa.","source":"en"})"},
        {{"translate", "pt", "ES"}, "El gato duerme en la mesa.", R"({"text":"O gato dorme na mesa.","source":"es"})"},
        {{"translate", "es"}, "Le chat dort sur la table.", R"({"text":"El gato duerme sobre la mesa.","source":"fr"})"},
        {{"translate", "ca", "en"}, "The cat is sleeping.", R"({"text":"El gat està dormint.","source":"en"})"},
        // Unknown words pass through without Apertium's marks.
        {{"translate", "es", "en"}, "The xyzzyq is here.", R"({"text":"El xyzzyq es aquí.","source":"en"})"},
        {{"translate", "es"}, " \n ", R"({"text":"","source":"auto"})"},
        {{"translate", "en", "en"}, "Same language", R"({"text":"Same language","source":"en"})"},
        // A byte that is not UTF-8 stands as U+FFFD; nothing after it is lost.
        {{"translate", "es", "en"}, "I have a dog. The caf\xe9 is open.",
         "{\"text\":\"Tengo un perro. El caf\xEF\xBF\xBD es abierto.\",\"source\":\"en\"}"},
    };
    for (const auto& c : cases) {
        auto ran = run_helper(c.args, c.text);
        EXPECT_EQ(ran.status.code, 0) << c.text << ": " << ran.err;
        EXPECT_EQ(ran.out, c.out + "\n") << c.text;
    }
}

// Real Apertium with the four pairs tools/install-deps installs (en<->es, en<->ca, fr<->es,
// es<->pt): directions no mode joins go through a middle language, and the answer is in the
// target language with the words one expects.
TEST(OvAne, ChainsTwoModesThroughAMiddleLanguage) {
    struct Case {
        std::string source;
        std::string target;
        std::string text;
        std::vector<std::string> words;
    };
    const std::string english = "The weather is very nice today. My brother works in a big library.";
    const std::string french = "Le temps est très beau aujourd'hui. Mon frère travaille dans une grande bibliothèque.";
    const std::string portuguese = "O tempo está muito bom hoje. O meu irmão trabalha numa grande biblioteca.";
    const std::vector<Case> cases = {
        {"en", "fr", english, {"temps", "aujourd'hui", "bibliothèque"}},
        {"en", "pt", english, {"tempo", "hoje", "biblioteca"}},
        {"fr", "en", french, {"today", "brother", "library"}},
        {"pt", "en", portuguese, {"today", "brother", "library"}},
        {"fr", "pt", french, {"hoje", "irmão", "biblioteca"}},
        // Catalan reaches Spanish only through English.
        {"ca", "es", "El temps és molt bo avui. El meu germà treballa en una biblioteca gran.",
         {"tiempo", "hoy", "biblioteca"}},
    };
    for (const auto& c : cases) {
        for (bool named : {true, false}) {
            std::vector<std::string> args = {"translate", c.target};
            if (named) args.push_back(c.source);
            auto ran = run_helper(args, c.text);
            const std::string what = c.source + "->" + c.target + (named ? "" : " (detected)");
            ASSERT_EQ(ran.status.code, 0) << what << ": " << ran.err;
            auto reply = nlohmann::json::parse(ran.out);
            EXPECT_EQ(reply["source"], c.source) << what;
            const std::string text = reply["text"];
            EXPECT_EQ(client::detect_lang(text), c.target) << what << ": " << text;
            for (const auto& word : c.words) EXPECT_NE(text.find(word), std::string::npos) << what << ": " << text;
        }
    }
}

// Words and greetings too short for detection to decide, real Apertium behind.
TEST(OvAne, TranslatesShortTextsFromTheLikeliestLanguageWithARoute) {
    struct Case {
        std::string target;
        std::string text;
        int code;
        std::string translation;  // compared without regard to case
        std::string source;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"es", "Hello", 0, "hola", "en", ""},
        {"en", "Hola mundo", 0, "hello world", "es", ""},
        {"es", "Merci", 0, "gracias", "fr", ""},
        {"fr", "Hello", 0, "salut", "en", ""},
        // Taken as Catalan, "Hi" comes out blank: English, which has a route too, gives "Hola".
        {"es", "Hi", 0, "hola", "en", ""},
        // With a stop, Catalan leaves only the stop: no letters of a text that had them is no
        // translation either.
        {"es", "Hi!", 0, "hola!", "en", ""},
        {"es", "Hi.", 0, "hola.", "en", ""},
        {"en", "Hi!", 0, "hi!", "en", ""},
        // German reaches nothing here: no other language's route passes the word through as
        // if translated.
        {"es", "Danke", 1, "", "", "ov-ane: no on-device translation from German to Spanish on this computer\n"},
        // No letters, no guess: they pass through from English unchanged, since a text
        // without letters needs none in its translation.
        {"es", "\U0001F600", 0, "\U0001F600", "en", ""},
        {"es", "12345", 0, "12345", "en", ""},
        {"en", "12345", 0, "12345", "en", ""},
        {"es", "!!!", 0, "!!!", "en", ""},
    };
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const auto& c : cases) {
        auto ran = run_helper({"translate", c.target}, c.text);
        EXPECT_EQ(ran.status.code, c.code) << c.text << ": " << ran.err;
        EXPECT_EQ(ran.err, c.error) << c.text;
        if (c.code != 0) continue;
        auto reply = nlohmann::json::parse(ran.out);
        EXPECT_EQ(lower(reply["text"]), c.translation) << c.text;
        EXPECT_EQ(reply["source"], c.source) << c.text;
    }
}

// A translation that keeps none of the letters of a text that had some is no translation: with
// the source named there is no other language to try, so the helper fails and the caller's
// routing goes on. A text without letters needs none in its translation.
TEST(OvAne, ATranslationThatLosesEveryLetterFailsFromANamedSource) {
    struct Case {
        std::string text;
        int code;
        std::string out;
        std::string err;
    };
    const std::string none = "ov-ane: no translation from Catalan to Spanish for this text\n";
    for (const auto& c : {Case{"Hi!", 1, "", none}, Case{"Hi.", 1, "", none}, Case{"Hi 123", 1, "", none},
                          Case{"!!!", 0, R"({"text":"!!!","source":"ca"})" "\n", ""},
                          Case{"2024", 0, R"({"text":"2024","source":"ca"})" "\n", ""}}) {
        auto ran = run_helper({"translate", "es", "ca"}, c.text);
        EXPECT_EQ(ran.status.code, c.code) << c.text << ": " << ran.err;
        EXPECT_EQ(ran.out, c.out) << c.text;
        EXPECT_EQ(ran.err, c.err) << c.text;
    }
}

TEST(OvAne, ExitsWithFiveOnlyForAPairAPackageCanProvide) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    for (const auto& c : {Case{{"translate", "gl", "en"}, 5, "ov-ane: en->gl is not installed (Debian package apertium-en-gl)\n"},
                          Case{{"translate", "it", "fr"}, 5, "ov-ane: fr->it is not installed (Debian package apertium-spa-ita)\n"},
                          Case{{"translate", "ko", "en"}, 1, "ov-ane: no on-device translation from English to Korean on this computer\n"},
                          // Apertium has Romanian into Spanish only.
                          Case{{"translate", "ro", "es"}, 1, "ov-ane: no on-device translation from Spanish to Romanian on this computer\n"}}) {
        auto ran = run_helper(c.args, "The cat is sleeping.");
        EXPECT_EQ(ran.status.code, c.code) << testing::PrintToString(c.args);
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, c.err);
    }
}

TEST(OvAne, ListsTheLanguagesOfTheInstalledPairs) {
    auto ran = run_helper({"languages"});
    ASSERT_EQ(ran.status.code, 0);
    auto codes = nlohmann::json::parse(ran.out).get<std::vector<std::string>>();
    for (const char* code : {"ca", "en", "es", "fr", "pt"}) {
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code << " in " << ran.out;
    }
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end())) << ran.out;
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << ran.out;
    for (const auto& code : codes) EXPECT_LE(code.size(), 3u) << code;
}

// A modes folder of the test's own, with a stand-in `apertium` first on PATH that records the
// mode it was given and wraps its input in the mode's name: the output shows which modes ran,
// in which order, each fed by the one before.
class Routes : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.path() / "data/modes");
        fs::create_directories(dir_.path() / "bin");
        auto fake = dir_.path() / "bin/apertium";
        std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$2\" >> '" << (dir_.path() / "calls").string()
                            << "'\nif [ -f '" << answers().string() << "'/\"$2\" ]; then cat >/dev/null; cat '"
                            << answers().string() << "'/\"$2\"; exit 0; fi"
                            << "\nprintf '%s(' \"$2\"\ncat\nprintf ')'\n";
        fs::permissions(fake, fs::perms::owner_all);
    }

    void install(const std::vector<std::string>& modes) {
        for (const auto& mode : modes) std::ofstream(dir_.path() / "data/modes" / (mode + ".mode"));
    }

    // Modes whose stand-in answers `reply` whatever it is given, as Apertium answers white
    // space, or the punctuation alone, for a text whose every word it drops; every other mode
    // answers as above.
    void answer_with(const std::vector<std::string>& modes, const std::string& reply) {
        fs::remove_all(answers());
        fs::create_directories(answers());
        for (const auto& mode : modes) std::ofstream(answers() / mode) << reply;
    }

    fs::path answers() const { return dir_.path() / "answers"; }

    process::Output helper(std::vector<std::string> args, std::optional<std::string> input = std::nullopt) {
        process::Command command{std::string(ORVANE_BIN_DIR) + "/ov-ane", std::move(args), std::move(input)};
        command.env = {{"APERTIUM_DATADIR", (dir_.path() / "data").string()},
                       {"PATH", (dir_.path() / "bin").string() + ":" + std::getenv("PATH")}};
        auto ran = process::run(command);
        EXPECT_TRUE(ran.ok()) << (ran.ok() ? "" : ran.error());
        return ran.ok() ? *ran : process::Output{};
    }

    // The modes the stand-in was started with since the last look, sorted.
    std::vector<std::string> calls() {
        std::vector<std::string> modes;
        std::ifstream in(dir_.path() / "calls");
        for (std::string line; std::getline(in, line);) modes.push_back(line);
        in.close();
        fs::remove(dir_.path() / "calls");
        std::sort(modes.begin(), modes.end());
        return modes;
    }

    support::TempDir dir_;
};

TEST_F(Routes, TheDirectModeWinsThenSpanishThenCatalanThenEnglish) {
    struct Case {
        std::vector<std::string> modes;
        std::string source;
        std::string target;
        std::string out;
        std::vector<std::string> ran;  // the modes started, sorted (the legs start at once)
    };
    const std::vector<Case> cases = {
        {{"eng-fra", "eng-spa", "spa-fra", "eng-cat", "cat-fra"}, "en", "fr", "eng-fra(text)", {"eng-fra"}},
        {{"eng-spa", "spa-fra", "eng-cat", "cat-fra"}, "en", "fr", "spa-fra(eng-spa(text))", {"eng-spa", "spa-fra"}},
        {{"eng-spa", "eng-cat", "cat-fra"}, "en", "fr", "cat-fra(eng-cat(text))", {"cat-fra", "eng-cat"}},
        {{"fra-eng", "eng-por", "fra-cat"}, "fr", "pt", "eng-por(fra-eng(text))", {"eng-por", "fra-eng"}},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_.path() / "data/modes");
        fs::create_directories(dir_.path() / "data/modes");
        install(c.modes);
        auto ran = helper({"translate", c.target, c.source}, "text");
        ASSERT_EQ(ran.status.code, 0) << c.out << ": " << ran.err;
        EXPECT_EQ(nlohmann::json::parse(ran.out)["text"], c.out);
        EXPECT_EQ(nlohmann::json::parse(ran.out)["source"], c.source);
        EXPECT_EQ(calls(), c.ran) << c.out;
    }
}

TEST_F(Routes, StatusCountsRoutesOfInstalledModesAndThoseOurPackagesWouldMake) {
    install({"eng-spa", "spa-eng", "es-fr", "fr-es"});
    auto ran = helper({"status", "en", "es,fr,it,ro,gl,zh,en"});
    ASSERT_EQ(ran.status.code, 0) << ran.err;
    // fr through Spanish; it through Spanish from apertium-spa-ita; ro only into Spanish
    // (apertium-es-ro), which still joins ro->en; gl straight from apertium-en-gl.
    EXPECT_EQ(ran.out, R"({"es":"installed","fr":"installed","it":"supported","ro":"supported","gl":"supported","zh":"unsupported"})" "\n");

    struct Case {
        std::string target;
        std::string source;
        int code;
        std::string err;
    };
    for (const auto& c : {Case{"fr", "en", 0, ""},
                          Case{"it", "fr", 5, "ov-ane: fr->it is not installed (Debian package apertium-spa-ita)\n"},
                          Case{"zh", "en", 1, "ov-ane: no on-device translation from English to Chinese on this computer\n"},
                          Case{"ro", "en", 1, "ov-ane: no on-device translation from English to Romanian on this computer\n"}}) {
        auto translated = helper({"translate", c.target, c.source}, "text");
        EXPECT_EQ(translated.status.code, c.code) << c.source << "->" << c.target << ": " << translated.err;
        EXPECT_EQ(translated.err, c.err);
    }
}

// A text too short to detect takes the one language with a route into the target, or
// English when it has one; with neither, it cannot be told.
TEST_F(Routes, AnUndetectableTextComesFromTheOneLanguageWithARoute) {
    struct Case {
        std::vector<std::string> modes;
        std::string target;
        int code;
        std::string source;
    };
    const std::vector<Case> cases = {
        {{"fra-spa"}, "es", 0, "fr"},
        {{"fra-spa", "eng-spa", "por-spa"}, "es", 0, "en"},
        {{"fra-spa", "por-spa"}, "es", 1, ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_.path() / "data/modes");
        fs::create_directories(dir_.path() / "data/modes");
        install(c.modes);
        auto ran = helper({"translate", c.target}, "12345");
        ASSERT_EQ(ran.status.code, c.code) << testing::PrintToString(c.modes) << ": " << ran.err;
        if (c.code == 0) {
            EXPECT_EQ(nlohmann::json::parse(ran.out)["source"], c.source);
        } else {
            EXPECT_EQ(ran.err, "ov-ane: cannot tell the source language of the text\n");
        }
    }
}

// A non-blank text whose translation comes out blank, or without a letter where the text had
// some, has no translation: a short text goes on to the next language with an installed route,
// and where none gives one the helper fails with the reason, so the caller's routing goes on
// as after any on-device failure.
TEST_F(Routes, ABlankTranslationIsAFailureAndAShortTextTriesTheNextLanguage) {
    struct Case {
        std::vector<std::string> blank;
        std::string target;
        std::optional<std::string> source;
        std::string text;
        int code;
        std::string out;
        std::string err;
        std::string reply = " \n";  // what the modes in `blank` answer
    };
    const std::string none = "ov-ane: no translation from Catalan to Spanish for this text\n";
    const std::vector<Case> cases = {
        // "Hi" is taken for Catalan.
        {{"cat-spa"}, "es", std::nullopt, "Hi", 0, R"j({"text":"eng-spa(Hi)","source":"en"})j" "\n", ""},
        {{"cat-spa", "eng-spa"}, "es", std::nullopt, "Hi", 1, "", none},
        {{"cat-spa"}, "es", "ca", "Hi", 1, "", none},
        {{"cat-eng"}, "en", std::nullopt, "Hi", 0, R"({"text":"Hi","source":"en"})" "\n", ""},
        // Only the stop left, in one language or in every one.
        {{"cat-spa"}, "es", std::nullopt, "Hi!", 0, R"j({"text":"eng-spa(Hi!)","source":"en"})j" "\n", "", "!\n"},
        {{"cat-spa", "eng-spa"}, "es", std::nullopt, "Hi.", 1, "", none, " .\n"},
        {{"cat-spa"}, "es", "ca", "Hi!", 1, "", none, "\xC2\xA1!\n"},
        // A text without letters needs none in its translation.
        {{"cat-spa"}, "es", "ca", "!!!", 0, R"({"text":"!!!","source":"ca"})" "\n", "", "!!!\n"},
        // A guess with no installed route is reported, not replaced by a language that has one.
        {{}, "es", std::nullopt, "Danke", 1, "", "ov-ane: no on-device translation from German to Spanish on this computer\n"},
    };
    install({"cat-spa", "eng-spa", "cat-eng", "spa-eng"});
    for (const auto& c : cases) {
        answer_with(c.blank, c.reply);
        std::vector<std::string> args = {"translate", c.target};
        if (c.source) args.push_back(*c.source);
        auto ran = helper(args, c.text);
        const std::string what = c.text + " into " + c.target + " with " + testing::PrintToString(c.blank) + " blank";
        EXPECT_EQ(ran.status.code, c.code) << what;
        EXPECT_EQ(ran.out, c.out) << what;
        EXPECT_EQ(ran.err, c.err) << what;
    }
}

// `ov-ane prepare` against a modes folder of its own (en<->es installed) and stand-ins for the
// package tools that record their arguments, then succeed (adding the modes of the packages
// asked for), refuse, or are missing.
class Prepare : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.path() / "data/modes");
        for (const char* mode : {"eng-spa", "spa-eng"}) std::ofstream(dir_.path() / "data/modes" / (std::string(mode) + ".mode"));
    }

    // A stand-in tool: writes its arguments one a line to {name}.args, then acts as told:
    // refuses, or adds the modes of the packages it was asked for.
    std::string tool(const std::string& name, const std::string& behaviour) {
        auto path = dir_.path() / name;
        std::string body = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + path.string() + ".args'\n";
        if (behaviour == "refuse") {
            body += "echo 'Fatal error: Not authorized' >&2\nexit 4\n";
        } else {
            body += "cd '" + (dir_.path() / "data/modes").string() + "'\nfor p in \"$@\"; do case $p in\n"
                    "apertium-en-gl) touch en-gl.mode gl-en.mode;;\n"
                    "apertium-es-gl) touch es-gl.mode gl-es.mode;;\n"
                    "apertium-es-ro) touch ro-es.mode;;\n"
                    "apertium-spa-ita) touch spa-ita.mode ita-spa.mode;;\n"
                    "esac; done\n";
        }
        std::ofstream(path) << body;
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    std::string args_of(const std::string& name) {
        std::ifstream in(dir_.path() / (name + ".args"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    process::Output prepare(const std::string& pkcon, const std::string& apt_get, std::string sources = "en,es",
                            std::string targets = "en,es,gl") {
        process::Command command{std::string(ORVANE_BIN_DIR) + "/ov-ane", {"prepare", std::move(sources), std::move(targets)},
                                 std::nullopt};
        command.env = {{"APERTIUM_DATADIR", (dir_.path() / "data").string()}, {"OV_PKCON", pkcon}, {"OV_APT_GET", apt_get}};
        auto ran = process::run(command);
        EXPECT_TRUE(ran.ok()) << (ran.ok() ? "" : ran.error());
        return ran.ok() ? *ran : process::Output{};
    }

    std::string missing() const { return (dir_.path() / "missing").string(); }

    support::TempDir dir_;
};

const std::string kDeclined = R"({"source":"en","target":"es","state":"installed"})" "\n"
                              R"({"source":"en","target":"gl","state":"declined","packages":["apertium-en-gl"]})" "\n"
                              R"({"source":"es","target":"en","state":"installed"})" "\n"
                              R"({"source":"es","target":"gl","state":"declined","packages":["apertium-es-gl"]})" "\n";
const std::string kInstalled = R"({"source":"en","target":"es","state":"installed"})" "\n"
                               R"({"source":"en","target":"gl","state":"installed"})" "\n"
                               R"({"source":"es","target":"en","state":"installed"})" "\n"
                               R"({"source":"es","target":"gl","state":"installed"})" "\n";
const std::string kAsked = "install\n-y\napertium-en-gl\napertium-es-gl\n";

TEST_F(Prepare, InstallsTheMissingPairsThroughPackageKitFirst) {
    auto ran = prepare(tool("pkcon", "succeed"), tool("apt-get", "succeed"));
    EXPECT_EQ(ran.status.code, 0) << ran.err;
    EXPECT_EQ(ran.out, kInstalled);
    EXPECT_EQ(args_of("pkcon"), kAsked);
    EXPECT_EQ(args_of("apt-get"), "");
}

TEST_F(Prepare, WithoutPackageKitTheAptStandInInstalls) {
    auto ran = prepare(missing(), tool("apt-get", "succeed"));
    EXPECT_EQ(ran.status.code, 0) << ran.err;
    EXPECT_EQ(ran.out, kInstalled);
    EXPECT_EQ(args_of("apt-get"), kAsked);
}

TEST_F(Prepare, ARefusalOrAMissingToolLeavesThePairsDeclinedAndSaysWhy) {
    auto refused = prepare(tool("pkcon", "refuse"), tool("apt-get", "succeed"));
    EXPECT_EQ(refused.status.code, 0);
    EXPECT_EQ(refused.out, kDeclined);
    EXPECT_EQ(args_of("pkcon"), kAsked);
    EXPECT_NE(refused.err.find("Not authorized"), std::string::npos) << refused.err;

    auto absent = prepare(missing(), missing());
    EXPECT_EQ(absent.status.code, 0);
    EXPECT_EQ(absent.out, kDeclined);
    EXPECT_NE(absent.err.find("ov-ane: cannot run " + missing()), std::string::npos) << absent.err;
}

// Romanian reaches Italian only through Spanish, and neither leg is installed: both
// packages are asked for at once. A pair no package helps is never asked for.
TEST_F(Prepare, InstallsBothLegsOfARouteThroughAMiddleLanguage) {
    auto refused = prepare(tool("pkcon", "refuse"), missing(), "ro,en", "it,zh");
    EXPECT_EQ(args_of("pkcon"), "install\n-y\napertium-es-ro\napertium-spa-ita\n");
    EXPECT_EQ(refused.out,
              R"({"source":"ro","target":"it","state":"declined","packages":["apertium-es-ro","apertium-spa-ita"]})" "\n"
              R"({"source":"ro","target":"zh","state":"unsupported"})" "\n"
              R"({"source":"en","target":"it","state":"declined","packages":["apertium-spa-ita"]})" "\n"
              R"({"source":"en","target":"zh","state":"unsupported"})" "\n");

    auto ran = prepare(tool("pkcon", "succeed"), missing(), "ro,en", "it,zh");
    EXPECT_EQ(ran.status.code, 0) << ran.err;
    EXPECT_EQ(args_of("pkcon"), "install\n-y\napertium-es-ro\napertium-spa-ita\n");
    EXPECT_EQ(ran.out, R"({"source":"ro","target":"it","state":"installed"})" "\n"
                       R"({"source":"ro","target":"zh","state":"unsupported"})" "\n"
                       R"({"source":"en","target":"it","state":"installed"})" "\n"
                       R"({"source":"en","target":"zh","state":"unsupported"})" "\n");

    auto nothing = prepare(tool("apt-get", "succeed"), missing(), "en", "zh");
    EXPECT_EQ(nothing.out, R"({"source":"en","target":"zh","state":"unsupported"})" "\n");
    EXPECT_EQ(args_of("apt-get"), "");
}

TEST(OvAne, RefusesUnknownCommandsAndBadCodes) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"tts", "en"}, {"mic"}, {"translate"}, {"translate", "en_US"},
             {"status", "en"}, {"prepare", "en"}}) {
        auto ran = run_helper(args, "text");
        EXPECT_EQ(ran.status.code, 2) << testing::PrintToString(args);
        EXPECT_EQ(ran.out, "") << testing::PrintToString(args);
        EXPECT_FALSE(ran.err.empty()) << testing::PrintToString(args);
    }
}

}  // namespace
