// Speech output through stand-in helpers, players and engines, and once with the real helper.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "process/spawn.hpp"
#include "settings/settings.hpp"
#include "speech_fixture.hpp"
#include "support/sound_server.hpp"

namespace {

using command_support::error_of;
using command_support::value_of;
using nlohmann::json;

// Surroundings plus an output folder in the settings, a stand-in ffplay first on PATH and a
// stand-in tts.sh under OV_TTS_ROOT.
struct SpeakSetup : speech_fixture::Surroundings {
    // Members are built in the order they are declared and undone in reverse. The base comes
    // first, so bin() already exists here, and each temporary folder must stand above the variable
    // that points to it.
    support::ScopedEnv path{"PATH", (bin().string() + ":" + std::getenv("PATH"))};
    support::TempDir tts_root;
    support::ScopedEnv tts_env{"OV_TTS_ROOT", tts_root.path().string()};
    // Keeps an engine under the resource root from being found by accident; one test puts a script
    // here on purpose.
    support::TempDir empty_root;
    support::ScopedEnv ov_root{"OV_ROOT", empty_root.path().string()};
    std::filesystem::path out = home() / "speech";

    SpeakSetup() {
        // Reads the settings first and changes one field, so the rest keep their values.
        settings::Settings s = settings::read_settings();
        s.tts_output_dir = out.string();
        // An ASSERT cannot be used in a constructor, because it returns from the function.
        EXPECT_TRUE(settings::write_settings(s).ok());
        script_files::write_script(bin(), "ffplay", "d='" + notes().string() + "'\nprintf '%s\\n' \"$@\" > \"$d/played\"");
        // The default engine notes its arguments, its environment and the text file named by its
        // second argument. The empty line it prints last checks that the voice name is taken from
        // the last line that is not blank.
        engine("printf '%s\\n' \"$@\" > \"$d/tts-args\"\nenv > \"$d/tts-env\"\ncat \"$2\" > \"$d/tts-text\"\necho 'Voice X'\necho");
    }
    void engine(const std::string& body, const std::string& rel = "tts/tts.sh") {
        // Splits the relative path, so "tts/tts.sh" lands in a subfolder and "tts.sh" directly
        // under the root. The first line of the script tells it where to leave its notes.
        script_files::write_script((tts_root.path() / rel).parent_path(), std::filesystem::path(rel).filename(),
                                   "d='" + notes().string() + "'\n" + body);
    }
    // The language is upper case by default, so the tests also see it lowered on the way to the
    // voice.
    json speak(const json& engine_name, const json& lang = "FR", const json& voice_ref = nullptr) {
        return json{{"text", "Bonjour."}, {"lang", lang}, {"engine", engine_name}, {"voiceRef", voice_ref}};
    }
    bool private_text_left() const {
        // The folder may not exist yet, and iterating over a missing one would throw.
        if (!std::filesystem::exists(private_folder())) return false;
        for (const auto& e : std::filesystem::directory_iterator(private_folder())) {
            if (e.path().filename().string().starts_with("orvane_tts_")) return true;
        }
        return false;
    }
};

TEST(SpeakCmd, TheAppleVoiceRendersPlaysAndNamesItsVoice) {
    struct Case {
        std::string reply;
        std::string label;
        bool played;
    };
    // A personal voice is not named, and a voice that is empty or not a string becomes "System
    // voice". A reply without an absolute path, or one that is not JSON, still succeeds but
    // answers an empty label and plays nothing.
    for (const auto& c : {
             Case{R"({"path":"/abs/a.m4a","voice":"Zoe","personal":false})", "Zoe", true},
             Case{R"({"path":"/abs/a.m4a","voice":"Zoe","personal":true})", "your Personal Voice", true},
             Case{R"({"path":"/abs/a.m4a","voice":"","personal":false})", "System voice", true},
             Case{R"({"path":"/abs/a.m4a","voice":7})", "System voice", true},
             Case{R"({"path":"","voice":"Zoe"})", "", false},
             Case{R"({"path":"relative.m4a","voice":"Zoe"})", "", false},
             Case{"not json", "", false},
         }) {
        // The engine name is compared without regard to case.
        for (const char* engine : {"apple", "Apple", "APPLE"}) {
            SpeakSetup s;
            // The text reaches the helper on its standard input and not among the arguments, so
            // both are noted apart.
            s.helper("printf '%s\\n' \"$@\" > \"$d/args\"\ncat > \"$d/input\"\necho '" + c.reply + "'");
            EXPECT_EQ(value_of("speak_cmd", s.speak(engine)), c.label) << c.reply;
            auto args = s.note("args");
            EXPECT_TRUE(args.starts_with("tts\nfr\n" + s.out.string() + "/ov-speak-")) << args;
            EXPECT_TRUE(args.ends_with(".m4a\n")) << args;
            EXPECT_EQ(s.note("input"), "Bonjour.");
            // The file: prefix makes ffplay take the rest as a plain path. The note is empty when
            // the player did not run.
            EXPECT_EQ(s.note("played"), c.played ? "-nodisp\n-autoexit\n-loglevel\nerror\nfile:/abs/a.m4a\n" : "");
            EXPECT_FALSE(std::filesystem::exists(s.notes() / "tts-args")) << "the Advanced engine ran";
        }
    }
}

TEST(SpeakCmd, AFailingAppleVoiceAnswersItsLastReason) {
    struct Case {
        std::string err;
        std::string expected;
    };
    // The answer is the last line of the error stream that is not blank, with its leading spaces
    // kept. With no such line a general message takes its place.
    for (const auto& c : {Case{"first\\n  the reason\\n\\n \\n", "  the reason"},
                          Case{"", "the system voice produced no audio"}}) {
        SpeakSetup s;
        // Reads the text to its end before failing, so the exit status and the error stream are
        // what decides the answer.
        s.helper("cat > /dev/null\nprintf '" + c.err + "' >&2\nexit 2");
        EXPECT_EQ(error_of("speak_cmd", s.speak("apple")), c.expected);
    }
}

TEST(SpeakCmd, OtherEnginesRunTheAdvancedScriptAndAlwaysRemoveTheText) {
    struct Case {
        std::string body;
        bool ok;
        std::string answer;
    };
    // On success the last line that is not blank names the voice, with the blanks around it
    // removed; a silent script gets "Advanced voice". On failure the line from the error stream
    // keeps its blanks, as " why " shows.
    for (const auto& c : {
             Case{"printf '%s\\n' \"$@\" > \"$d/tts-args\"\nenv > \"$d/tts-env\"\ncat \"$2\" > \"$d/tts-text\"\n"
                  "printf '  Voice X \\n\\n'",
                  true, "Voice X"},
             Case{"exit 0", true, "Advanced voice"},
             Case{"printf ' why \\n\\n' >&2; exit 1", false, " why "},
             Case{"exit 4", false, "the Advanced voice engine exited with an error"},
         }) {
        // Any name other than apple goes to the script. A trailing space is enough to make "apple
        // " such a name, and so is an empty one.
        for (const char* engine : {"qwen", "apple ", ""}) {
            SpeakSetup s;
            s.engine(c.body);
            auto answer = command_support::call("speak_cmd", s.speak(engine));
            ASSERT_EQ(answer.ok(), c.ok) << c.body;
            EXPECT_EQ(answer.ok() ? answer.value().get<std::string>() : answer.error(), c.answer);
            // The text is handed over in a private file, which must be gone after a success and
            // after a failure alike.
            EXPECT_FALSE(s.private_text_left());
            // Only the first case writes the notes read here.
            if (c.answer == "Voice X") {
                auto args = s.note("tts-args");
                EXPECT_TRUE(args.starts_with("--fr\n" + s.private_folder().string() + "/orvane_tts_")) << args;
                EXPECT_EQ(s.note("tts-text"), "Bonjour.");
                auto env = s.note("tts-env");
                // The newlines on both sides make the search match a whole line, so a variable
                // whose name merely ends the same way does not count.
                EXPECT_NE(env.find("\nAUTOPLAY=1\n"), std::string::npos);
                EXPECT_NE(env.find("\nOUT_DIR=" + s.out.string() + "\n"), std::string::npos);
                // Searched without the newline, so it must not appear anywhere in the environment,
                // not even on the first line.
                EXPECT_EQ(env.find("REF_AUDIO="), std::string::npos);
            }
        }
    }
}

TEST(SpeakCmd, TheVoiceReferenceReachesTheEngineOnlyWhenItExists) {
    SpeakSetup s;
    auto ref = s.home() / "me.wav";
    // The content is no real recording: only the file's existence matters here.
    std::ofstream(ref) << "RIFF";
    ASSERT_EQ(value_of("speak_cmd", s.speak("qwen", "fr", ref.string())), "Voice X");
    EXPECT_NE(s.note("tts-env").find("\nREF_AUDIO=" + ref.string() + "\n"), std::string::npos);
    // A missing reference does not fail the command. The script runs without the variable and
    // speaks in its own voice.
    ASSERT_EQ(value_of("speak_cmd", s.speak("qwen", "fr", (s.home() / "gone.wav").string())), "Voice X");
    EXPECT_EQ(s.note("tts-env").find("REF_AUDIO="), std::string::npos);
}

// espeak-ng, behind either engine, stops at a NUL and still succeeds.
TEST(SpeakCmd, ControlCharactersReachEitherVoiceAsSpaces) {
    using namespace std::string_literals;
    SpeakSetup s;
    s.helper("cat > \"$d/input\"\necho '{\"path\":\"/abs/a.m4a\"}'");
    json args = s.speak("apple");
    // The s suffix keeps the whole length; a plain literal would end at the NUL. The NUL, 0x01 and
    // 0x7F each become one space, while the newline and the tab stay.
    args["text"] = "Bonjour\0le\x01monde.\n\tFin.\x7F"s;
    EXPECT_EQ(value_of("speak_cmd", args), "System voice");
    EXPECT_EQ(s.note("input"), "Bonjour le monde.\n\tFin. ");
    // The same text goes to the other engine, whose note must match the first.
    args["engine"] = "qwen";
    EXPECT_EQ(value_of("speak_cmd", args), "Voice X");
    EXPECT_EQ(s.note("tts-text"), "Bonjour le monde.\n\tFin. ");

    // Once its control characters are spaces this text is blank, so the answer is empty and
    // neither voice starts.
    SpeakSetup blank;
    blank.helper("touch \"$d/ran\"");
    for (const char* engine : {"apple", "qwen"}) {
        EXPECT_EQ(value_of("speak_cmd", {{"text", "\0\x02 \0"s}, {"lang", "fr"}, {"engine", engine}, {"voiceRef", nullptr}}), "");
    }
    EXPECT_FALSE(std::filesystem::exists(blank.notes() / "ran"));
    EXPECT_FALSE(std::filesystem::exists(blank.notes() / "tts-args"));
}

TEST(SpeakCmd, FindsTheEngineOnlyWhereItMayRunFrom) {
    {
        SpeakSetup s;  // both places under OV_TTS_ROOT: tts/tts.sh wins
        // Answers "second" if it runs, so "Voice X" below proves that the script in the subfolder
        // was chosen.
        s.engine("echo second", "tts.sh");
        EXPECT_EQ(value_of("speak_cmd", s.speak("qwen")), "Voice X");
    }
    {
        SpeakSetup s;  // OV_TTS_ROOT of spaces is skipped; Downloads never counts
        s.tts_env.set("   ");
        for (const char* rel : {"Downloads/qwen3-tts", "Downloads/tts"}) {
            // Each script leaves a mark when it runs, so a run would show even if its output were
            // not used.
            script_files::write_script(s.home() / rel, "tts.sh", "touch '" + (s.notes() / "downloaded-ran").string() + "'");
        }
        EXPECT_EQ(error_of("speak_cmd", s.speak("qwen")),
                  "the Advanced voice engine is not installed on this computer — pick System voice");
        EXPECT_FALSE(std::filesystem::exists(s.notes() / "downloaded-ran"));
    }
    {
        SpeakSetup s;  // the engine under the resource root
        s.tts_env.set(std::nullopt);
        // With the variable unset, the search goes on to tts/tts.sh under OV_ROOT.
        script_files::write_script(s.empty_root.path() / "tts", "tts.sh", "echo bundled");
        EXPECT_EQ(value_of("speak_cmd", s.speak("qwen")), "bundled");
    }
    {
        SpeakSetup s;  // a script that cannot be run: its launch fails and its text goes
        auto script = s.tts_root.path() / "tts/tts.sh";
        ::chmod(script.c_str(), 0644);
        // Mode 0644 takes away the right to run the file but leaves it in place. It is therefore
        // found, and the failure comes from the launch, which happens after the text was written.
        EXPECT_EQ(error_of("speak_cmd", s.speak("qwen")), "failed to launch " + script.string() + ": Permission denied");
        EXPECT_FALSE(s.private_text_left());
    }
}

TEST(SpeakCmd, RefusesBadInputBeforeAnythingStarts) {
    // The code ends up as an argument of the helper and as an option such as --fr of the script.
    // Blanks, a leading dash, an empty code, and signs such as a semicolon or a slash are refused
    // with the code quoted back.
    for (const char* lang : {"x y", "-x", "", "fr;id", "../fr"}) {
        SpeakSetup s;
        s.helper("touch \"$d/ran\"");
        for (const char* engine : {"apple", "qwen"}) {
            EXPECT_EQ(error_of("speak_cmd", s.speak(engine, lang)), std::string("not a language code: ") + lang);
        }
        EXPECT_FALSE(std::filesystem::exists(s.notes() / "ran"));
        EXPECT_FALSE(std::filesystem::exists(s.notes() / "tts-args"));
    }
    {
        // Uses the plain surroundings because SpeakSetup writes the settings file itself, which
        // would defeat the check below.
        speech_fixture::Surroundings s;
        EXPECT_EQ(value_of("speak_cmd", {{"text", " \n \t"}, {"lang", "en"}, {"engine", "apple"}, {"voiceRef", nullptr}}), "");
        EXPECT_FALSE(std::filesystem::exists(s.home() / ".config/orvane/settings.json")) << "the settings were read";
    }
    for (const char* engine : {"apple", "qwen"}) {
        SpeakSetup s;
        // A plain file stands where the output path needs a folder, so the folder below it cannot
        // be made. Both engines report this in the same words.
        std::ofstream(s.home() / "plain") << "x";
        settings::Settings st = settings::read_settings();
        st.tts_output_dir = (s.home() / "plain/speech").string();
        ASSERT_TRUE(settings::write_settings(st).ok());
        EXPECT_EQ(error_of("speak_cmd", s.speak(engine)), "cannot open the output folder: Not a directory");
    }
}

TEST(SpeakCmd, TheRealAppleVoiceIsHeardInTheRoom) {
    support::SoundServer server;
    // A machine that cannot run the sound server skips the test with the reason instead of failing
    // it.
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    speech_fixture::Surroundings s;
    command_support::write_config(s.home(), "http://127.0.0.1:9",
                                  "[ane]\nenabled = false\nhelper = \"" + std::string(ORVANE_BIN_DIR) + "/ov-ane\"\n");
    auto out = s.home() / "speech";
    settings::Settings st = settings::read_settings();
    st.tts_output_dir = out.string();
    ASSERT_TRUE(settings::write_settings(st).ok());

    // Listens to the room while the voice speaks.
    auto heard = server.dir() / "heard.raw";
    // The recorder's output goes straight to this file. Close-on-exec keeps the descriptor from
    // passing to other programs started meanwhile, such as the player.
    process::Fd file(::open(heard.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    process::SpawnOptions listen;
    // Records the monitor of the "room" output, which carries what is played there, as raw 16-bit
    // little-endian samples, one channel at 16 kHz.
    listen.argv = {"parecord", "--raw", "--format=s16le", "--rate=16000", "--channels=1", "-d", "room.monitor"};
    listen.out = process::Stdio::fd;
    listen.out_fd = file.get();
    auto listener = process::spawn(listen);
    ASSERT_TRUE(listener.ok());

    auto label = value_of("speak_cmd", {{"text", "The weather is nice today."}, {"lang", "EN"}, {"engine", "apple"},
                                        {"voiceRef", nullptr}});
    ::kill(listener->pid, SIGINT);
    // The recorder must have ended before the file is read, or its last samples might still be
    // missing. It is interrupted as soon as the command returns, so the voice has to be heard by
    // then.
    process::wait_status(listener->pid);
    EXPECT_EQ(label, "English (America)");

    std::string samples = script_files::read_text(heard);
    int loudest = 0;
    // Each sample takes two bytes, and the bound leaves out a lone byte at the end.
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
        // The low byte is made unsigned first, since a negative char would fill the upper bits
        // with ones. The bytes E8 03 give 0x03E8, which is 1000 and just too quiet for the check
        // below.
        auto v = static_cast<std::int16_t>(static_cast<unsigned char>(samples[i]) | (samples[i + 1] << 8));
        // Widened to int first, so that the lowest sample, -32768, has a positive counterpart.
        loudest = std::max(loudest, std::abs(static_cast<int>(v)));
    }
    EXPECT_GT(loudest, 1000) << "nothing was heard in the room";
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        if (e.path().filename().string().starts_with("ov-speak-") && e.path().extension() == ".m4a") ++files;
    }
    // One spoken text leaves exactly one sound file in the output folder, and it stays there after
    // playing.
    EXPECT_EQ(files, 1);
}

}  // namespace
