// Transcription and the speech-model status through the commands, with the real scripts and
// with stand-ins under a resource root of the test's own.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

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

// Waits (checking every 20 ms, at most a minute) for `ready`; answers whether it came true.
template <class Ready>
bool eventually(Ready ready) {
    for (int i = 0; i < 3000 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return ready();
}

// The stand-in fetch stays running until the test lets it go, so a prefetch that waited for it
// would never return: the suite's time-out reports that, and no clock in the test can be
// outrun by a slow machine. Once let go, the script must not be left behind as a zombie.
TEST(SpeechPrefetch, StartsTheFetchLeavesItRunningAndReapsItAfterwards) {
    StandInRoot root;
    const auto scripts = root.dir.path() / "scripts";
    root.script("asr_models.py", R"PY(import os, sys, time
here = os.path.dirname(os.path.abspath(sys.argv[0]))
parent = os.getppid()
with open(os.path.join(here, 'started.tmp'), 'w') as f:
    f.write('%d %r' % (os.getpid(), sys.argv[1:]))
os.rename(os.path.join(here, 'started.tmp'), os.path.join(here, 'started'))
# Held until the test lets go, or until the test process is gone.
while not os.path.exists(os.path.join(here, 'go')) and os.getppid() == parent:
    time.sleep(0.02)
)PY");

    speech::speech_prefetch();

    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(scripts / "started"); })) << "the fetch never ran";
    int pid = 0;
    char args[64] = {};
    ASSERT_EQ(std::sscanf(script_files::read_text(scripts / "started").c_str(), "%d %63[^\n]", &pid, args), 2);
    EXPECT_STREQ(args, "['--fetch']");
    const auto proc = std::filesystem::path("/proc") / std::to_string(pid);
    EXPECT_TRUE(std::filesystem::exists(proc)) << "the fetch did not keep running";

    std::ofstream(scripts / "go").close();
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(proc); })) << "the ended fetch was not reaped";
}

}  // namespace
