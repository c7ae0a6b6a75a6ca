#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "process/process.hpp"

namespace {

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
    };
    for (const auto& c : cases) {
        auto ran = run_helper(c.args, c.text);
        EXPECT_EQ(ran.status.code, 0) << c.text << ": " << ran.err;
        EXPECT_EQ(ran.out, c.out + "\n") << c.text;
    }
}

TEST(OvAne, AMissingPairExitsWithFiveAndNamesIt) {
    struct Case {
        std::vector<std::string> args;
        std::string begins;
    };
    for (const auto& c : {Case{{"translate", "ko", "en"}, "ov-ane: en->ko "},
                          Case{{"translate", "gl", "en"}, "ov-ane: en->gl is not installed (Debian package apertium-en-gl)"}}) {
        auto ran = run_helper(c.args, "The cat is sleeping.");
        EXPECT_EQ(ran.status.code, 5);
        EXPECT_EQ(ran.out, "");
        EXPECT_TRUE(ran.err.starts_with(c.begins)) << ran.err;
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

TEST(OvAne, ReportsPairStates) {
    auto status = run_helper({"status", "en", "es,ca,,fr,gl,en"});
    ASSERT_EQ(status.status.code, 0);
    EXPECT_EQ(status.out, R"({"es":"installed","ca":"installed","fr":"unsupported","gl":"supported"})" "\n");

    auto prepare = run_helper({"prepare", "en,es", "en,es,gl"});
    ASSERT_EQ(prepare.status.code, 0);
    EXPECT_EQ(prepare.out,
              R"({"source":"en","target":"es","state":"installed"})" "\n"
              R"({"source":"en","target":"gl","state":"declined","package":"apertium-en-gl"})" "\n"
              R"({"source":"es","target":"en","state":"installed"})" "\n"
              R"({"source":"es","target":"gl","state":"declined","package":"apertium-es-gl"})" "\n");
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
