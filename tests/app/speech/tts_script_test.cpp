// The Advanced voice engine's stand-in, resources/tts/tts.sh, with espeak-ng and a sound server.

#include <gtest/gtest.h>

#include <fstream>

#include "../runner/script_files.hpp"
#include "process/process.hpp"
#include "support/audio_checks.hpp"
#include "support/scoped_env.hpp"
#include "support/sound_server.hpp"

namespace {

const std::string kScript = std::string(ORVANE_SOURCE_DIR) + "/resources/tts/tts.sh";

process::Output run_tts(const std::string& code, const std::filesystem::path& text_file) {
    auto ran = process::run({kScript, {"--" + code, text_file.string()}, std::nullopt});
    EXPECT_TRUE(ran.ok());
    return ran.ok() ? *ran : process::Output{};
}

TEST(TtsScript, SpeaksIntoANewWavAndPlaysIt) {
    support::SoundServer server;
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    auto out = server.dir() / "out";
    std::filesystem::create_directory(out);
    std::ofstream(out / "older.wav") << "kept";
    auto text = server.dir() / "text.txt";
    std::ofstream(text) << "Bonjour tout le monde.";
    support::ScopedEnv out_dir("OUT_DIR", out.string());
    support::ScopedEnv autoplay("AUTOPLAY", "1");
    support::ScopedEnv ref("REF_AUDIO", std::nullopt);

    auto plain = run_tts("fr", text);
    ASSERT_EQ(plain.status.code, 0) << plain.err;
    EXPECT_TRUE(plain.out.ends_with("French (France)\n")) << plain.out;
    EXPECT_EQ(script_files::read_text(out / "older.wav"), "kept");

    ref.set((server.dir() / "me.wav").string());
    auto imitated = run_tts("fr", text);
    ASSERT_EQ(imitated.status.code, 0) << imitated.err;
    EXPECT_TRUE(imitated.out.ends_with("French (France) (reference voice not used)\n")) << imitated.out;
    EXPECT_NE(imitated.err.find("cannot imitate a voice"), std::string::npos) << imitated.err;

    std::vector<std::filesystem::path> made;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        if (e.path().filename() != "older.wav") made.push_back(e.path());
    }
    ASSERT_EQ(made.size(), 2u) << "one new file per run";
    for (const auto& f : made) {
        EXPECT_EQ(f.extension(), ".wav");
        EXPECT_GT(support::max_volume_db(f), -40.0) << f;
    }
}

TEST(TtsScript, FailsWithTheReasonLast) {
    support::TempDir dir;
    auto text = dir.path() / "text.txt";
    std::ofstream(text) << "Hello.";
    support::ScopedEnv out_dir("OUT_DIR", dir.path().string());
    support::ScopedEnv autoplay("AUTOPLAY", "1");
    support::ScopedEnv pulse("PULSE_SERVER", "unix:" + (dir.path() / "nobody").string());
    struct Case {
        std::string code;
        std::string reason_begins;
    };
    for (const auto& c : {Case{"en", "tts.sh: cannot play the audio: "}, Case{"xx", "tts.sh: no voice speaks"},
                          Case{"$(id)", "tts.sh: not a language code: $(id)"}, Case{"-x", "tts.sh: not a language code"}}) {
        auto ran = run_tts(c.code, text);
        EXPECT_NE(ran.status.code, 0) << c.code;
        auto last = ran.err.substr(ran.err.rfind('\n', ran.err.size() - 2) + 1);
        EXPECT_TRUE(last.starts_with(c.reason_begins)) << c.code << ": " << ran.err;
    }
}

}  // namespace
