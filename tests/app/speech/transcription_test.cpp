// Transcription and the speech-model status through the commands, with the real scripts and
// with stand-ins under a resource root of the test's own.

#include <gtest/gtest.h>

#include "fakes/recording_events.hpp"
#include "speech/transcription.hpp"
#include "speech_fixture.hpp"
#include "support/sound_server.hpp"

namespace {

using command_support::error_of;
using command_support::value_of;
using nlohmann::json;

// A resource root holding one stand-in script.
struct StandInRoot {
    support::TempDir dir;
    support::ScopedEnv root{"OV_ROOT", dir.path().string()};
    std::filesystem::path script(const std::string& name, const std::string& body) {
        auto path = dir.path() / "scripts" / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << body;
        return path;
    }
    std::filesystem::path args_file() const { return dir.path() / "args"; }
};

TEST(TranscribeCmd, HearsTheFixtureAndReportsTheLanguage) {
    support::TempDir dir;
    fakes::RecordingEvents events;
    auto wav = support::fixture_sentence(dir.path());
    auto text = value_of("transcribe_cmd", {{"path", wav.string()}, {"lang", nullptr}, {"timeoutSecs", nullptr}});
    for (const char* word : {"weather", "today", "park"}) {
        EXPECT_NE(text.get<std::string>().find(word), std::string::npos) << text;
    }
    auto progress = events.payloads("audio-progress");
    EXPECT_NE(std::find(progress.begin(), progress.end(), json("LANG en")), progress.end());
}

TEST(TranscribeCmd, PassesTheLanguageOnlyWhenOneIsNamed) {
    StandInRoot root;
    root.script("transcribe.py", "import sys\nopen(sys.argv[0] + '.args', 'w').write(repr(sys.argv[1:]))\nprint('ok')\n");
    struct Case {
        json lang;
        std::string args;
    };
    for (const auto& c : {Case{nullptr, "['a.wav']"}, Case{"", "['a.wav']"}, Case{"auto", "['a.wav']"},
                          Case{"Auto", "['a.wav', '--lang', 'Auto']"}, Case{"fr", "['a.wav', '--lang', 'fr']"}}) {
        EXPECT_EQ(value_of("transcribe_cmd", {{"path", "a.wav"}, {"lang", c.lang}}), "ok");
        EXPECT_EQ(script_files::read_text(root.dir.path() / "scripts/transcribe.py.args"), c.args) << c.lang;
    }
}

TEST(TranscribeCmd, ATimeOutStopsTheScriptWithTheRunnersMessage) {
    StandInRoot root;
    root.script("transcribe.py", "import time\ntime.sleep(60)\n");
    EXPECT_EQ(error_of("transcribe_cmd", {{"path", "a.wav"}, {"lang", nullptr}, {"timeoutSecs", 1}}),
              "no answer after 1 s, stopped. Try again, or pick the language.");
}

TEST(AsrModelsCmd, PassesOnTheScriptsStatus) {
    auto status = value_of("asr_models_cmd");
    EXPECT_EQ(status["apple"]["en"]["state"], "installed") << status;
    EXPECT_EQ(status["whisper"], (nlohmann::ordered_json{{"state", "missing"},
                                                         {"reason", "no recogniser for other languages on this system"}}));
}

TEST(AsrModelsCmd, SaysWhenTheScriptAnswersNothingOrNotInTime) {
    StandInRoot root;
    root.script("asr_models.py", "");
    std::string said = error_of("asr_models_cmd");
    EXPECT_TRUE(said.starts_with("unexpected reply from asr_models.py: [json.exception.parse_error")) << said;

    root.script("asr_models.py", "import time\ntime.sleep(60)\n");
    auto slow = speech::asr_models(std::chrono::milliseconds(1000));
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(slow.error(), "could not check the speech models: no answer after 1 s");
}

TEST(SpeechPrefetch, StartsTheFetchAndWaitsForNothing) {
    StandInRoot root;
    root.script("asr_models.py",
                "import sys, time\nopen(sys.argv[0] + '.args', 'w').write(repr(sys.argv[1:]))\ntime.sleep(30)\n");
    auto started = std::chrono::steady_clock::now();
    speech::speech_prefetch();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "it waited for the script";
    auto args = root.dir.path() / "scripts/asr_models.py.args";
    for (int i = 0; i < 250 && !std::filesystem::exists(args); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(script_files::read_text(args), "['--fetch']");
}

}  // namespace
