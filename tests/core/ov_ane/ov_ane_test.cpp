/*
 * Runs the ov-ane helper as a real child process and checks its exit code, its JSON output and its
 * error text. The translation and listing tests use the Apertium pairs installed on the machine,
 * so they depend on those packages. The Prepare tests instead point the helper at a temporary data
 * folder and at small shell scripts in place of the package tools, so nothing is installed on the
 * system. Exit codes separate the outcomes: 0 for an answer, 2 for wrong usage and 5 for a missing
 * pair.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "process/process.hpp"
#include "support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;

// A helper that cannot start is recorded as a failure and an empty Output is returned, so the
// caller's expectations can still run without reading a missing value.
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
    // The arguments are the target, then optionally the source. Without a source the helper
    // detects it and reports the result, as in the French row. Codes are lower-cased (ES comes
    // back as es), a final line break is dropped, blank text gives an empty result with source
    // auto, and equal source and target return the text unchanged.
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

// The pair is named source first, although the command line takes the target first: "translate ko
// en" reports en->ko. Where a package would supply the pair, as for en->gl, the message names it.
TEST(OvAne, AMissingPairExitsWithFiveAndNamesIt) {
    struct Case {
        std::vector<std::string> args;
        std::string begins;
    };
    for (const auto& c : {Case{{"translate", "ko", "en"}, "ov-ane: en->ko "},
                          Case{{"translate", "gl", "en"}, "ov-ane: en->gl is not installed (Debian package apertium-en-gl)"}}) {
        auto ran = run_helper(c.args, "The cat is sleeping.");
        EXPECT_EQ(ran.status.code, 5);
        // Nothing goes to standard output on failure, so a caller cannot take part of a message
        // for a translation.
        EXPECT_EQ(ran.out, "");
        EXPECT_TRUE(ran.err.starts_with(c.begins)) << ran.err;
    }
}

TEST(OvAne, ListsTheLanguagesOfTheInstalledPairs) {
    auto ran = run_helper({"languages"});
    ASSERT_EQ(ran.status.code, 0);
    auto codes = nlohmann::json::parse(ran.out).get<std::vector<std::string>>();
    // These codes must be present; further installed pairs may add others without failing the
    // test.
    for (const char* code : {"ca", "en", "es", "fr", "pt"}) {
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code << " in " << ran.out;
    }
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end())) << ran.out;
    // adjacent_find compares neighbours only, so it proves that there are no duplicates because
    // the list was found sorted just above.
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << ran.out;
    for (const auto& code : codes) EXPECT_LE(code.size(), 3u) << code;
}

TEST(OvAne, ReportsPairStates) {
    // The answer keeps the order of the list, skips the empty entry between the commas and leaves
    // out en, which equals the source. From en, gl is known but not installed, while fr is
    // unsupported even though the helper translates from French into Spanish.
    auto status = run_helper({"status", "en", "es,ca,,fr,gl,en"});
    ASSERT_EQ(status.status.code, 0);
    EXPECT_EQ(status.out, R"({"es":"installed","ca":"installed","fr":"unsupported","gl":"supported"})" "\n");
}

// `ov-ane prepare` against a modes folder of its own (en<->es installed) and stand-ins for the
// package tools that record their arguments, then succeed (adding the modes of the packages
// asked for), refuse, or are missing.
class Prepare : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.path() / "data/modes");
        // Empty files are enough, as a pair counts as installed by the name of its mode file. The
        // three-letter names eng-spa and spa-eng are reported as en and es. Each stream is a
        // temporary, so its file is closed at once.
        for (const char* mode : {"eng-spa", "spa-eng"}) std::ofstream(dir_.path() / "data/modes" / (std::string(mode) + ".mode"));
    }

    // A stand-in tool: writes its arguments one a line to {name}.args, then acts as told.
    std::string tool(const std::string& name, const std::string& behaviour) {
        auto path = dir_.path() / name;
        // The arguments are recorded before the script does anything else, so a refusing tool
        // leaves its record too.
        std::string body = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + path.string() + ".args'\n";
        if (behaviour == "refuse") {
            // The reason goes to the error stream together with a non-zero exit, which lets a test
            // check that the helper passes the reason on.
            body += "echo 'Fatal error: Not authorized' >&2\nexit 4\n";
        } else {
            // What installing apertium-en-gl and apertium-es-gl brings.
            for (const char* mode : {"en-gl", "gl-en", "es-gl", "gl-es"})
                body += "touch '" + (dir_.path() / "data/modes" / mode).string() + ".mode'\n";
        }
        // The temporary stream closes at the end of this statement. That matters because Linux
        // refuses to execute a file that is still open for writing.
        std::ofstream(path) << body;
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    }

    // A tool that was not run has no file, and reading it gives an empty string. This cannot be
    // confused with a run without arguments, since printf would still write a line break.
    std::string args_of(const std::string& name) {
        std::ifstream in(dir_.path() / (name + ".args"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    process::Output prepare(const std::string& pkcon, const std::string& apt_get) {
        // Two sources and three targets make six combinations; en->en and es->es drop out, which
        // leaves the four lines of the expected outputs.
        process::Command command{std::string(ORVANE_BIN_DIR) + "/ov-ane", {"prepare", "en,es", "en,es,gl"}, std::nullopt};
        // APERTIUM_DATADIR leads the helper to the temporary modes folder, and the other two
        // variables replace the real package tools by the given paths.
        command.env = {{"APERTIUM_DATADIR", (dir_.path() / "data").string()}, {"OV_PKCON", pkcon}, {"OV_APT_GET", apt_get}};
        auto ran = process::run(command);
        EXPECT_TRUE(ran.ok()) << (ran.ok() ? "" : ran.error());
        return ran.ok() ? *ran : process::Output{};
    }

    // A path inside the temporary folder at which no file is created, so starting it fails.
    std::string missing() const { return (dir_.path() / "missing").string(); }

    support::TempDir dir_;
};

// Pairs come in the order of the sources, then of the targets. A declined line also names its
// package, and the pairs that were already installed are unaffected by the refusal.
const std::string kDeclined = R"({"source":"en","target":"es","state":"installed"})" "\n"
                              R"({"source":"en","target":"gl","state":"declined","package":"apertium-en-gl"})" "\n"
                              R"({"source":"es","target":"en","state":"installed"})" "\n"
                              R"({"source":"es","target":"gl","state":"declined","package":"apertium-es-gl"})" "\n";
const std::string kInstalled = R"({"source":"en","target":"es","state":"installed"})" "\n"
                               R"({"source":"en","target":"gl","state":"installed"})" "\n"
                               R"({"source":"es","target":"en","state":"installed"})" "\n"
                               R"({"source":"es","target":"gl","state":"installed"})" "\n";
// Both packages are asked for in a single call, one argument a line as the script records them.
// The same arguments go to either tool.
const std::string kAsked = "install\n-y\napertium-en-gl\napertium-es-gl\n";

TEST_F(Prepare, InstallsTheMissingPairsThroughPackageKitFirst) {
    auto ran = prepare(tool("pkcon", "succeed"), tool("apt-get", "succeed"));
    EXPECT_EQ(ran.status.code, 0) << ran.err;
    EXPECT_EQ(ran.out, kInstalled);
    EXPECT_EQ(args_of("pkcon"), kAsked);
    // Empty means that apt-get was not started once PackageKit had succeeded.
    EXPECT_EQ(args_of("apt-get"), "");
}

TEST_F(Prepare, WithoutPackageKitTheAptStandInInstalls) {
    auto ran = prepare(missing(), tool("apt-get", "succeed"));
    EXPECT_EQ(ran.status.code, 0) << ran.err;
    EXPECT_EQ(ran.out, kInstalled);
    EXPECT_EQ(args_of("apt-get"), kAsked);
}

// A refusal is final: apt-get would have succeeded here and added the modes, so the declined
// output shows that it was not tried. The exit code stays 0 because the state of each pair is
// given in the output lines.
TEST_F(Prepare, ARefusalOrAMissingToolLeavesThePairsDeclinedAndSaysWhy) {
    auto refused = prepare(tool("pkcon", "refuse"), tool("apt-get", "succeed"));
    EXPECT_EQ(refused.status.code, 0);
    EXPECT_EQ(refused.out, kDeclined);
    EXPECT_EQ(args_of("pkcon"), kAsked);
    EXPECT_NE(refused.err.find("Not authorized"), std::string::npos) << refused.err;

    // The refusing script added no modes, so this second run starts from the same folder as the
    // first.
    auto absent = prepare(missing(), missing());
    EXPECT_EQ(absent.status.code, 0);
    EXPECT_EQ(absent.out, kDeclined);
    EXPECT_NE(absent.err.find("ov-ane: cannot run " + missing()), std::string::npos) << absent.err;
}

// Covers no command at all, unknown commands, missing arguments and a malformed code. Each ends
// with code 2, an explanation on the error stream and nothing on standard output.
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
