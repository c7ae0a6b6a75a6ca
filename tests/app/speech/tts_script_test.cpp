// The Advanced voice engine's stand-in, resources/tts/tts.sh, with espeak-ng and a sound server.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "../runner/script_files.hpp"
#include "process/process.hpp"
#include "support/audio_checks.hpp"
#include "support/scoped_env.hpp"
#include "support/sound_server.hpp"

namespace {

const std::string kScript = std::string(ORVANE_SOURCE_DIR) + "/resources/tts/tts.sh";

// Passes the code as an option, so "fr" becomes "--fr" and "-x" becomes "---x"; everything else
// the script needs comes from environment variables the caller sets first. A run that cannot be
// started is recorded as a failure and answered with an empty Output, so the caller's checks still
// run.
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
    // An earlier file in the output folder: a run must neither overwrite nor remove it. The
    // temporary stream closes at the end of the statement, so the text is on disk before the
    // script starts.
    std::ofstream(out / "older.wav") << "kept";
    auto text = server.dir() / "text.txt";
    std::ofstream(text) << "Bonjour tout le monde.";
    support::ScopedEnv out_dir("OUT_DIR", out.string());
    support::ScopedEnv autoplay("AUTOPLAY", "1");
    // Unset for the first run, whatever the tests were started with; the second run sets it.
    support::ScopedEnv ref("REF_AUDIO", std::nullopt);

    auto plain = run_tts("fr", text);
    ASSERT_EQ(plain.status.code, 0) << plain.err;
    EXPECT_TRUE(plain.out.ends_with("French (France)\n")) << plain.out;
    EXPECT_EQ(script_files::read_text(out / "older.wav"), "kept");

    // The test does not create me.wav. Naming a reference voice must still give speech and status
    // 0, with the refusal told on both outputs.
    ref.set((server.dir() / "me.wav").string());
    auto imitated = run_tts("fr", text);
    ASSERT_EQ(imitated.status.code, 0) << imitated.err;
    EXPECT_TRUE(imitated.out.ends_with("French (France) (reference voice not used)\n")) << imitated.out;
    EXPECT_NE(imitated.err.find("cannot imitate a voice"), std::string::npos) << imitated.err;

    std::vector<std::filesystem::path> made;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        if (e.path().filename() != "older.wav") made.push_back(e.path());
    }
    // Both runs speak the same text in the same language, so equal file names would show up here
    // as one file instead of two.
    ASSERT_EQ(made.size(), 2u) << "one new file per run";
    for (const auto& f : made) {
        EXPECT_EQ(f.extension(), ".wav");
        // A silent WAV would pass the checks on name and count; the floor of -40 dB tells speech
        // from silence.
        EXPECT_GT(support::max_volume_db(f), -40.0) << f;
    }
}

TEST(TtsScript, FailsWithTheReasonLast) {
    support::TempDir dir;
    auto text = dir.path() / "text.txt";
    std::ofstream(text) << "Hello.";
    support::ScopedEnv out_dir("OUT_DIR", dir.path().string());
    support::ScopedEnv autoplay("AUTOPLAY", "1");
    // A socket path on which nothing listens, so playing fails even on a machine with a running
    // sound server.
    support::ScopedEnv pulse("PULSE_SERVER", "unix:" + (dir.path() / "nobody").string());
    struct Case {
        std::string code;
        std::string reason_begins;
    };
    // The "$(id)" case must come back letter for letter: had a shell expanded it on the way, the
    // message would hold the output of id instead.
    for (const auto& c : {Case{"en", "tts.sh: cannot play the audio: "}, Case{"xx", "tts.sh: no voice speaks"},
                          Case{"$(id)", "tts.sh: not a language code: $(id)"}, Case{"-x", "tts.sh: not a language code"}}) {
        auto ran = run_tts(c.code, text);
        EXPECT_NE(ran.status.code, 0) << c.code;
        // Takes the last line of the error text. In "warn\nreason\n" (12 characters) the search
        // starts at index 10, before the closing newline, and finds the one at 4, so the text from
        // 5 on is "reason\n". With a single line nothing is found, and npos + 1 wraps to 0: the
        // whole text.
        auto last = ran.err.substr(ran.err.rfind('\n', ran.err.size() - 2) + 1);
        EXPECT_TRUE(last.starts_with(c.reason_begins)) << c.code << ": " << ran.err;
    }
}

// A player on the fake PATH: how it behaves when called.
struct Player {
    std::string name;
    bool installed = true;
    int status = 0;
    std::string says;  // on standard error
};
Player plays(const char* name) { return {name, true, 0, ""}; }
// No script is written for it, and as the PATH holds nothing but the test's own folder, the name
// cannot be found there.
Player absent(const char* name) { return {name, false, 0, ""}; }

// Runs tts.sh with AUTOPLAY on a PATH holding only the tools it needs and the fake players,
// each of which notes its name and whether the file it was given exists.
struct PlayerRun {
    process::Output ran;
    // One entry per call in the order of the calls, such as "paplay wav", or "paplay missing" when
    // the file was absent or empty.
    std::vector<std::string> called;
    // What was left in the output folder after the run. The folder belongs to run_with_players, so
    // use these paths for their names and number, not to open the files.
    std::vector<std::filesystem::path> wavs;
};

PlayerRun run_with_players(const std::vector<Player>& players) {
    support::TempDir dir;
    auto bin = dir.path() / "bin";
    std::filesystem::create_directories(bin);
    // Links to the real tools one by one, so that the machine's own players stay out of reach. A
    // further tool used by tts.sh must be added here, or the script will not find it.
    for (const char* tool : {"espeak-ng", "awk", "tr", "mktemp", "grep", "rm"}) {
        std::filesystem::create_symlink("/usr/bin/" + std::string(tool), bin / tool);
    }
    auto log = dir.path() / "played";
    for (const auto& p : players) {
        if (!p.installed) continue;
        // The loop leaves the last argument in f, taken as the audio file, and a leading "file:"
        // is cut off: "file:/tmp/a.wav" is tested as "/tmp/a.wav". The text in says stands between
        // single quotes, so it must not contain one itself.
        script_files::write_script(bin, p.name,
                                   "for a; do f=$a; done\n"
                                   "if [ -s \"${f#file:}\" ]; then e=wav; else e=missing; fi\n"
                                   "echo \"" + p.name + " $e\" >> '" + log.string() + "'\n"
                                   "printf '%s\\n' '" + p.says + "' >&2\n"
                                   "exit " + std::to_string(p.status));
    }
    auto out = dir.path() / "out";
    std::filesystem::create_directory(out);
    auto text = dir.path() / "text.txt";
    std::ofstream(text) << "Hello.";
    support::ScopedEnv out_dir("OUT_DIR", out.string());
    support::ScopedEnv autoplay("AUTOPLAY", "1");
    support::ScopedEnv path("PATH", bin.string());

    PlayerRun result;
    result.ran = run_tts("en", text);
    // The players create the log, so it does not exist when none was called; the case without
    // players counts on getting empty text then.
    std::istringstream lines(script_files::read_text(log));
    for (std::string line; std::getline(lines, line);) result.called.push_back(line);
    for (const auto& e : std::filesystem::directory_iterator(out)) result.wavs.push_back(e.path());
    return result;
}

TEST(TtsScript, PlaysWithTheFirstPlayerThatCanAndSaysWhyWhenNoneCould) {
    const Player pa_down{"paplay", true, 1, "pa_context_connect() failed"};
    const Player alsa_down{"aplay", true, 1, "aplay: main:831: audio open error: No such file or directory"};
    const Player ff_down{"ffplay", true, 1, "pipe: No such device"};
    // ffplay ends with 0 even when it found no audio output.
    const Player ff_silent{"ffplay", true, 0, "No more combinations to try, audio open failed"};
    // The expected calls show the order and the stop at the first success: players after the one
    // that worked must not appear. When all fail, the reason quotes the last one tried.
    struct Case {
        const char* what;
        std::vector<Player> players;
        std::vector<std::string> called;
        std::string reason;  // empty: played
    } cases[] = {
        {"paplay plays", {plays("paplay"), plays("aplay"), plays("ffplay")}, {"paplay wav"}, ""},
        {"no sound server: aplay", {pa_down, plays("aplay"), plays("ffplay")}, {"paplay wav", "aplay wav"}, ""},
        {"no device either: ffplay", {pa_down, alsa_down, plays("ffplay")}, {"paplay wav", "aplay wav", "ffplay wav"}, ""},
        {"paplay not installed", {absent("paplay"), plays("aplay"), plays("ffplay")}, {"aplay wav"}, ""},
        {"none can play", {pa_down, alsa_down, ff_down}, {"paplay wav", "aplay wav", "ffplay wav"},
         "tts.sh: cannot play the audio: ffplay: pipe: No such device"},
        {"ffplay found no output", {pa_down, alsa_down, ff_silent}, {"paplay wav", "aplay wav", "ffplay wav"},
         "tts.sh: cannot play the audio: ffplay: No more combinations to try, audio open failed"},
        {"only ffplay, failing", {absent("paplay"), absent("aplay"), ff_down}, {"ffplay wav"},
         "tts.sh: cannot play the audio: ffplay: pipe: No such device"},
        {"no player at all", {absent("paplay"), absent("aplay"), absent("ffplay")}, {},
         "tts.sh: cannot play the audio: no audio player is installed (paplay, aplay or ffplay)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = run_with_players(c.players);
        EXPECT_EQ(run.called, c.called);
        if (c.reason.empty()) {
            EXPECT_EQ(run.ran.status.code, 0) << run.ran.err;
            EXPECT_EQ(run.ran.out, "English (America)\n");
            ASSERT_EQ(run.wavs.size(), 1u) << "a played file is kept";
            EXPECT_TRUE(run.wavs[0].filename().string().starts_with("ov-tts-"));
        } else {
            EXPECT_NE(run.ran.status.code, 0);
            // The players' own complaints may come before it, so only the end of the error text is
            // compared.
            EXPECT_TRUE(run.ran.err.ends_with(c.reason + "\n")) << run.ran.err;
            EXPECT_TRUE(run.wavs.empty()) << "a failed call leaves no audio";
        }
    }
}

}  // namespace
