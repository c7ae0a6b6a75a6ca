// The on-device helper's speech lines: "tts" into an AAC file, and "mic" from the sound server.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "process/process.hpp"
#include "support/audio_checks.hpp"
#include "support/english_sentences.hpp"
#include "support/espeak_wav.hpp"
#include "support/scoped_env.hpp"
#include "support/sound_server.hpp"

namespace {

const std::string kHelper = std::string(ORVANE_BIN_DIR) + "/ov-ane";

// A file that cannot be opened reads as an empty string, so comparing with the expected text also
// catches a file that has gone.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(OvAneTts, SpeaksASentenceIntoANewAacFile) {
    support::TempDir dir;
    auto out = dir.path() / "speech.m4a";
    // The last member is the helper's standard input: the text to speak goes in there, while
    // language and output path are arguments.
    auto ran = process::run({kHelper, {"tts", "en", out.string()}, "The weather is nice today."});
    ASSERT_TRUE(ran.ok());
    ASSERT_EQ(ran->status.code, 0) << ran->err;
    auto reply = nlohmann::json::parse(ran->out);
    // The whole object is compared, so an extra or missing key in the reply fails as well as a
    // wrong value.
    EXPECT_EQ(reply, (nlohmann::json{{"path", out.string()}, {"voice", "English (America)"}, {"personal", false}}));
    EXPECT_GT(support::audio_seconds(out).value_or(0), 0.5);
    EXPECT_GT(support::max_volume_db(out), -40.0) << "the file is silent";
    auto format = process::run({"ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                                            out.string()}, std::nullopt});
    EXPECT_EQ(format->out, "aac\n");
}

TEST(OvAneTts, RefusesWithAReasonAndKeepsWhatIsThere) {
    support::TempDir dir;
    auto existing = dir.path() / "existing.m4a";
    std::ofstream(existing) << "the user's own file";
    auto plain_file = dir.path() / "plain";
    std::ofstream(plain_file) << "x";
    struct Case {
        std::string code, text, path;
    };
    // In order: an unknown language, blanks only, control characters only, a folder that is really
    // a plain file, and a path already taken. The third text needs its length of 4 spelled out,
    // because a string built from the bare literal would end at the leading NUL and be empty.
    for (const auto& c : {Case{"xx", "Hello.", (dir.path() / "a.m4a").string()},
                          Case{"en", " \n\t", (dir.path() / "b.m4a").string()},
                          // Control characters are spaces: nothing but them is nothing to say.
                          Case{"en", std::string("\0\x01 \0", 4), (dir.path() / "d.m4a").string()},
                          Case{"en", "Hello.", (plain_file / "c.m4a").string()},
                          Case{"en", "Hello.", existing.string()}}) {
        auto ran = process::run({kHelper, {"tts", c.code, c.path}, c.text});
        ASSERT_TRUE(ran.ok());
        EXPECT_NE(ran->status.code, 0) << c.code << " " << c.path;
        EXPECT_EQ(ran->out, "");
        EXPECT_TRUE(ran->err.starts_with("ov-ane: ")) << ran->err;
        // The taken path exists before the run and must still exist, so it is left out here and
        // its content is compared after the loop.
        if (c.path != existing.string()) {
            EXPECT_FALSE(std::filesystem::exists(c.path)) << c.path;
        }
    }
    EXPECT_EQ(read_all(existing), "the user's own file");
}

TEST(OvAneTts, SpeaksTwoHundredKilobytesIntoOneFile) {
    support::TempDir dir;
    auto out = dir.path() / "long.m4a";
    auto ran = process::run({kHelper, {"tts", "en", out.string()}, support::english_sentences(200 * 1024)});
    ASSERT_TRUE(ran.ok()) << ran.error();
    ASSERT_EQ(ran->status.code, 0) << ran->err;
    EXPECT_EQ(nlohmann::json::parse(ran->out)["path"], out.string());
    // Hours of speech, all of it in the one file.
    EXPECT_GT(support::audio_seconds(out).value_or(0), 3600.0);
    // The folder is listed after the run, so a part or temporary file left beside the output shows
    // up as a second name.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"long.m4a"});
}

// espeak-ng stops reading at a NUL: the text after one would be lost with a success. Reading
// its standard input, it also makes seconds of silence of a long run of blanks.
TEST(OvAneTts, SpeaksTheTextAfterAControlCharacterAndNoSilenceForLongBlanks) {
    support::TempDir dir;
    // The checks inside are EXPECT and not ASSERT, because ASSERT returns from the function
    // without a value and so needs one that returns void. A failed run is reported and then
    // measured as 0 seconds if it left no readable file.
    auto seconds = [&](const std::string& name, const std::string& text) {
        auto out = dir.path() / name;
        auto ran = process::run({kHelper, {"tts", "en", out.string()}, text});
        EXPECT_TRUE(ran.ok() && ran->status.code == 0) << (ran.ok() ? ran->err : ran.error());
        return support::audio_seconds(out).value_or(0);
    };
    using namespace std::string_literals;
    const double plain = seconds("plain.m4a", "Hello world. Again and again.");
    // The reference must be clearly longer than the tolerance of 0.1 s used below; otherwise
    // losing the words after the NUL might pass unnoticed.
    ASSERT_GT(plain, 1.5);
    // The s suffix keeps the NUL and what follows it. As a plain literal the text would end at
    // "Hello" before it ever reached the helper.
    EXPECT_NEAR(seconds("nul.m4a", "Hello\0world. Again and again."s), plain, 0.1);
    EXPECT_NEAR(seconds("escape.m4a", "Hello\x1B" "world.\0\x7F Again and again."s), plain, 0.1);
    EXPECT_NEAR(seconds("blanks.m4a", "Hello world. " + std::string(400 * 1000, ' ') + "\tAgain and again."), plain,
                0.1);
}

// Seconds of audio the helper makes of `text`; zero when it fails.
double tts_seconds(const std::filesystem::path& file, const std::string& text) {
    // The helper refuses a path that exists, so a file left by an earlier call has to go before
    // the same name can be used again.
    std::filesystem::remove(file);
    auto ran = process::run({kHelper, {"tts", "en", file.string()}, text});
    EXPECT_TRUE(ran.ok() && ran->status.code == 0) << (ran.ok() ? ran->err : ran.error());
    return support::audio_seconds(file).value_or(0);
}

// Read from its standard input, espeak-ng pauses for every line break (and a little for each
// Unicode space): 10,000 line breaks made minutes of silence. A long run of white space of any
// kind is one break; a run holding a paragraph keeps the paragraph's short pause.
TEST(OvAneTts, ALongRunOfAnyWhiteSpaceIsOneBreakWhateverItsLength) {
    support::TempDir dir;
    const auto out = dir.path() / "speech.m4a";
    // These two lengths are the only ones accepted for the cases below: each blank run must sound
    // like a single space or like one empty line.
    const double space = tts_seconds(out, "Hello. World.");
    const double paragraph = tts_seconds(out, "Hello.\n\nWorld.");
    // A failed run counts as 0 seconds, and two failures would then agree with each other. Asking
    // for more than a second here keeps the comparisons from passing on silence.
    ASSERT_GT(space, 1.0);
    struct Case {
        std::string name;
        std::string blank;  // repeated N times between the sentences
        bool holds_a_paragraph;
    };
    const std::vector<Case> cases = {
        {"line feeds", "\n", true},
        {"CR LF", "\r\n", true},
        {"carriage returns", "\r", true},
        {"spaces between line feeds", " \n", true},
        {"tabs, vertical tabs and form feeds", "\t\v\f", true},
        {"no-break spaces", "\u00A0", false},
        {"thin and em spaces", "\u2009\u2003", false},
        {"zero-width spaces", "\u200B", false},
        {"byte order marks", "\uFEFF", false},
        {"ideographic spaces", "\u3000", false},
        {"line separators", "\u2028", true},
        {"paragraph separators", "\u2029", true},
        {"a zero-width joiner on each line", "\u200D\n", true},
        {"a mixture", " \u00A0\r\n\u200B\u3000\t\u2028", true},
        {"a mixture without a line break", " \u00A0\u200B\u3000\t\u2002", false},
    };
    for (const auto& c : cases) {
        // Both lengths are held to the same reference, so a pause that grew with the run would
        // show. For "\r\n" the larger one puts 20,000 bytes between the sentences, and the audio
        // may differ from that of "Hello.\n\nWorld." by 5 ms at most.
        for (std::size_t n : {2500u, 10000u}) {
            std::string text = "Hello.";
            for (std::size_t i = 0; i < n; ++i) text += c.blank;
            text += "World.";
            EXPECT_NEAR(tts_seconds(out, text), c.holds_a_paragraph ? paragraph : space, 0.005) << n << " " << c.name;
        }
    }
}

// Ordinary white space reaches the voice as written: the helper's audio is as long as
// espeak-ng's own for the same text.
TEST(OvAneTts, OrdinaryWhiteSpaceIsSpokenAsWritten) {
    support::TempDir dir;
    // These hold the white space of normal writing: paragraphs, an indent, a wrapped line, the
    // no-break spaces of French punctuation, and 63 spaces in a row. None of it may be shortened
    // or lengthened on the way to the voice.
    const std::vector<std::string> texts = {"Hello.\n\nWorld.", "Hello.\r\n\r\nWorld, again.",
                                            "Hello.\n\n\tIndented, then\nwrapped.", "Prix\u00A0: dix\u202Feuros\u00A0!",
                                            "Hello." + std::string(63, ' ') + "World."};
    for (const auto& text : texts) {
        auto wav = dir.path() / "voice.wav";
        // The name is used for each text, so the old file is removed first and cannot be measured
        // in place of a new one.
        std::filesystem::remove(wav);
        ASSERT_TRUE(support::espeak_wav(text, wav));
        EXPECT_NEAR(tts_seconds(dir.path() / "speech.m4a", text), support::audio_seconds(wav).value_or(0), 0.005)
            << text;
    }
}

// Seconds the quickest of three runs of the helper takes to speak `text`.
double quickest_tts(const std::filesystem::path& dir, const std::string& text) {
    // Other load on the machine can only make a run slower, so the smallest of the three times is
    // the closest to the real cost. The first run sets `best` whatever it took; its starting 0
    // would otherwise beat every run.
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        auto out = dir / ("run" + std::to_string(run) + ".m4a");
        // The test below calls this twice with one folder. Without the removal the second call
        // would find run0.m4a in its way and the helper would refuse it.
        std::filesystem::remove(out);
        auto began = std::chrono::steady_clock::now();
        auto ran = process::run({kHelper, {"tts", "en", out.string()}, text});
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        EXPECT_TRUE(ran.ok() && ran->status.code == 0) << (ran.ok() ? ran->err : ran.error());
        if (run == 0 || took.count() < best) best = took.count();
    }
    return best;
}

// A long run of white space is looked through once on its way to the voice, not once for each
// place in it.
TEST(OvAneTts, ALongRunOfSpacesTakesTimeInProportionToItsLength) {
    support::TempDir dir;
    auto text = [](std::size_t spaces) { return "Hello. " + std::string(spaces, ' ') + "World."; };
    const double n = quickest_tts(dir.path(), text(100 * 1000));
    // Starting the programs and speaking the two words cost the same in both runs, which pulls the
    // ratio below 4. The bound of 8 lies between 4 for linear work and 16 for quadratic, with room
    // for noise on both sides.
    const double four_n = quickest_tts(dir.path(), text(400 * 1000));
    // Four times the spaces: at most four times the time, where a square would be sixteen.
    EXPECT_LT(four_n / n, 8.0) << n << " s, then " << four_n << " s";
}

// Seconds of sound ffprobe decodes from the whole file, frame by frame; nothing when it
// complains on the way.
std::optional<double> decoded_seconds(const std::filesystem::path& file) {
    // -count_frames makes ffprobe decode the stream to its end instead of trusting the length
    // noted in the file. It prints the fields in its own order, the sample rate first, so the scan
    // below reads rate and then frames although they are asked for the other way round.
    auto probed = process::run({"ffprobe", {"-v", "error", "-select_streams", "a", "-count_frames", "-show_entries",
                                            "stream=nb_read_frames,sample_rate", "-of", "csv=p=0", file.string()},
                                std::nullopt});
    // A damaged place in the middle can leave the exit status at 0 and only be mentioned on the
    // error stream, so any text there counts as a failure too.
    if (!probed || !probed->status.success() || !probed->err.empty()) return std::nullopt;
    double rate = 0, frames = 0;
    if (std::sscanf(probed->out.c_str(), "%lf,%lf", &rate, &frames) != 2 || rate <= 0) return std::nullopt;
    // An AAC frame holds 1024 samples: 1000 frames at 22050 Hz are 1,024,000 / 22050, about 46.4
    // seconds.
    return frames * 1024 / rate;
}

TEST(OvAneTts, ALongTextSpokenInPartsIsOneWholeFileAsLongAsTheVoice) {
    support::TempDir dir;
    const std::string text = support::english_sentences(40 * 1024);
    auto out = dir.path() / "long.m4a";
    auto ran = process::run({kHelper, {"tts", "en", out.string()}, text});
    ASSERT_TRUE(ran.ok()) << ran.error();
    ASSERT_EQ(ran->status.code, 0) << ran->err;
    auto wav = dir.path() / "voice.wav";
    ASSERT_TRUE(support::espeak_wav(text, wav));
    double voice = support::audio_seconds(wav).value_or(0);
    // The reference must be long in itself, so that one lost part stands out from the 1% allowed
    // below. At 1800 s that allowance is 18 s.
    ASSERT_GT(voice, 1800.0);
    // Every part once and in its place: one missing or doubled would be several percent.
    double file = support::audio_seconds(out).value_or(0);
    EXPECT_NEAR(file, voice, voice * 0.01);
    auto decoded = decoded_seconds(out);
    ASSERT_TRUE(decoded) << "ffprobe cannot read the file to its end";
    // The joined file must also hold as much decodable sound as its stated length says: frames
    // lost or broken at a join would pull the two apart.
    EXPECT_NEAR(*decoded, file, 0.1);
    EXPECT_GT(support::max_volume_db(out), -40.0);
    auto format = process::run({"ffprobe", {"-v", "error", "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                                            out.string()}, std::nullopt});
    EXPECT_EQ(format->out, "aac\n");
}

// Runs the helper in a mount namespace of its own where `folder` is a fresh file system
// mounted with `options`, so a read-only or full folder can be had without privileges. The
// file is written in that folder or, when it is the temporary folder (TMPDIR), beside it.
struct Mounted {
    process::Output ran;
    std::string left;  // what the mounted folder holds afterwards, one name a line
};
// Gives nothing when the mount cannot be made, and the callers then skip their test. Any outcome
// of the helper itself, failure included, comes back as a result.
std::optional<Mounted> tts_on_mount(const std::filesystem::path& folder, const std::string& options,
                                    const std::string& text, bool temporary = false) {
    std::filesystem::create_directories(folder);
    // With `temporary` the output lies outside the mount, in the real parent folder, and is still
    // there to check once the namespace is gone.
    const std::string out = temporary ? (folder.parent_path() / "speech.m4a").string() : (folder / "speech.m4a").string();
    // The mount disappears with its namespace, so the folder has to be listed by the same shell,
    // after the helper ends and behind a line of dashes. The helper's status is saved before that,
    // because ls would replace it. Paths and options travel as $0 to $4 and not inside the script,
    // so the shell does not split or interpret them. Status 97 marks a failed mount.
    auto ran = process::run({"unshare", {"-rm", "sh", "-c", "mount -t tmpfs -o \"$1\" tmpfs \"$2\" || exit 97\n"
                                         "if [ \"$4\" = temporary ]; then export TMPDIR=\"$2\"; fi\n"
                                         "\"$0\" tts en \"$3\"; code=$?; echo ---; ls -A \"$2\"; exit $code",
                                         kHelper, options, folder.string(), out, temporary ? "temporary" : "output"},
                             text});
    // The helper also ends with 1 when it fails, so that status alone does not mean unshare was
    // refused; its own message has to be there as well.
    if (!ran || ran->status.code == 97 || (ran->status.code == 1 && ran->err.starts_with("unshare:"))) return std::nullopt;
    auto mark = ran->out.find("---\n");
    if (mark == std::string::npos) return std::nullopt;
    // The first four characters from the mark are "---\n"; what follows is the listing. The result
    // holds a copy of the run, and cutting it at the mark leaves only what the helper printed.
    Mounted result{*ran, ran->out.substr(mark + 4)};
    result.ran.out.erase(mark);
    return result;
}

TEST(OvAneTts, AFolderThatTakesNoFileGivesItsReasonAndLeavesNothing) {
    support::TempDir dir;
    struct Case {
        std::string options;
        std::size_t bytes;
        bool temporary;
        std::string reason;
    };
    // One folder serves all the cases: each run mounts a fresh, empty file system over it, so
    // nothing carries over from the case before.
    const auto folder = dir.path() / "mnt";
    const std::string path = (folder / "speech.m4a").string();
    // A short text in one piece, and a long one in parts: those fill the temporary folder, or
    // the join fills the file's own.
    for (const auto& c : {Case{"ro,size=1m", 3000, false, "ov-ane: cannot create " + path + ": Read-only file system\n"},
                          Case{"size=64k", 3000, false, "ov-ane: ffmpeg failed: "},
                          Case{"size=64k", 12 * 1024, false, "ov-ane: ffmpeg failed: "},
                          Case{"size=64k", 12 * 1024, true, "ov-ane: ffmpeg failed: "}}) {
        const std::string what = c.options + " " + std::to_string(c.bytes) + (c.temporary ? " as TMPDIR" : "");
        auto mounted = tts_on_mount(folder, c.options, support::english_sentences(c.bytes), c.temporary);
        if (!mounted) GTEST_SKIP() << "no mount namespace for this user here";
        const auto& ran = mounted->ran;
        EXPECT_EQ(ran.status.code, 1) << what;
        EXPECT_TRUE(ran.err.starts_with(c.reason)) << what << ": " << ran.err;
        // The reason must reach the user in full: that ffmpeg failed is not enough, the full disk
        // has to be named too.
        if (c.options.starts_with("size")) {
            EXPECT_NE(ran.err.find("No space left on device"), std::string::npos) << what << ": " << ran.err;
        }
        EXPECT_EQ(ran.out, "") << what;
        EXPECT_EQ(mounted->left, "") << what << ": the file is removed, and nothing else was left";
        // Only the TMPDIR case writes to this path, which the listing of the mounted folder does
        // not cover.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "speech.m4a")) << what;
    }
}

TEST(OvAneTts, TheTemporaryFolderIsLeftAsItWasFound) {
    support::TempDir dir;
    // Here 64 MB leave room for the parts, so the run succeeds and the empty listing shows that
    // they were removed after the join, not merely after a failure.
    auto mounted = tts_on_mount(dir.path() / "tmp", "size=64m", support::english_sentences(12 * 1024), true);
    if (!mounted) GTEST_SKIP() << "no mount namespace for this user here";
    ASSERT_EQ(mounted->ran.status.code, 0) << mounted->ran.err;
    EXPECT_EQ(mounted->left, "");
    EXPECT_GT(decoded_seconds(dir.path() / "speech.m4a").value_or(0), 500.0);
}

// A running "mic" with its standard output read line by line.
class Recording {
public:
    explicit Recording(const std::filesystem::path& out, std::vector<std::pair<std::string, std::string>> env = {}) {
        process::SpawnOptions options;
        options.argv = {kHelper, "mic", out.string()};
        options.env = std::move(env);
        // A group of its own lets the destructor and group_gone reach the helper together with the
        // recorder it starts, without touching the test process.
        options.new_group = true;
        options.out = process::Stdio::pipe;
        options.err = process::Stdio::pipe;
        auto started = process::spawn(options);
        EXPECT_TRUE(started.ok());
        child_ = std::move(*started);
        // The error stream is drained on a thread while the test reads the output. Otherwise a
        // helper with much to report could fill that pipe and stop, with the test waiting for a
        // line that never comes.
        err_thread_ = std::thread([this] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(child_.err.get(), buf, sizeof buf)) > 0) err_.append(buf, static_cast<std::size_t>(n));
        });
    }
    ~Recording() {
        // After wait() the pid is -1 and there is nothing left to kill. If the test ended early,
        // the whole group is killed before the join below: the thread ends only when nobody holds
        // the writing end of the error pipe. Destroying it unjoined would terminate the test
        // program.
        if (child_.pid > 0) {
            ::kill(-child_.pid, SIGKILL);
            process::wait_status(child_.pid);
        }
        if (err_thread_.joinable()) err_thread_.join();
    }

    // The next line of output; nothing at its end.
    std::optional<std::string> line() {
        // Reading a byte at a time takes nothing beyond the line break, so the next call starts at
        // the next line with no buffer to keep. Text cut off without a line break is still
        // returned as a last line.
        std::string text;
        char c;
        while (::read(child_.out.get(), &c, 1) == 1) {
            if (c == '\n') return text;
            text += c;
        }
        if (text.empty()) return std::nullopt;
        return text;
    }
    // The signal goes to the helper alone and not to its group, so stopping the recorder and
    // finishing the file is left to the helper.
    void interrupt() { ::kill(child_.pid, SIGINT); }
    void close_output() { child_.out.close(); }
    int wait() {
        // The result is the raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS. The
        // pid is kept as the group's number and then cleared, so the destructor does not signal a
        // number the system may have given to another process. Once the thread is joined, errors()
        // is complete.
        int status = *process::wait_status(child_.pid);
        pgid_ = child_.pid;
        child_.pid = -1;
        err_thread_.join();
        return status;
    }
    // Signal 0 only asks whether the group has a process left, and ESRCH is the answer for none.
    // Call it after wait(), which sets the group number.
    bool group_gone() const { return ::kill(-pgid_, 0) != 0 && errno == ESRCH; }
    const std::string& errors() const { return err_; }

private:
    process::Child child_;
    pid_t pgid_ = -1;
    std::thread err_thread_;
    std::string err_;
};

std::vector<double> levels_until_end(Recording& rec) {
    std::vector<double> levels;
    // Ends when the output closes, so it must follow interrupt() or another cause for the helper
    // to stop. A line such as "L 0.25" gives 0.25.
    while (auto line = rec.line()) {
        EXPECT_TRUE(line->starts_with("L ")) << *line;
        levels.push_back(std::stod(line->substr(2)));
    }
    return levels;
}

TEST(OvAneMic, RecordsTheRoomWithLevelsUntilInterrupted) {
    support::SoundServer server;
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    auto fixture = support::fixture_sentence(server.dir());
    auto out = server.dir() / "dictation.m4a";

    Recording rec(out);
    // This line blocks until the helper reports that it records; a sentence played earlier could
    // lose its beginning.
    ASSERT_EQ(rec.line(), "recording") << rec.errors();
    std::thread player([&] { EXPECT_TRUE(server.play(fixture)); });
    player.join();
    rec.interrupt();
    auto levels = levels_until_end(rec);
    int status = rec.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << rec.errors();

    ASSERT_FALSE(levels.empty());
    for (double l : levels) EXPECT_TRUE(l >= 0.0 && l <= 1.0) << l;
    EXPECT_EQ(levels.front(), 0.0) << "the room is silent before the sentence";
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.4) << "speech is louder than silence";
    // One level per 50 ms of what was recorded.
    double seconds = support::audio_seconds(out).value_or(0);
    // 100 levels stand for 5 seconds. The half second allowed is ten levels, for sound caught at
    // the start or the end.
    EXPECT_NEAR(static_cast<double>(levels.size()) * 0.05, seconds, 0.5);
    auto heard = support::transcript_of(out);
    for (const char* word : {"weather", "today", "park"}) EXPECT_NE(heard.find(word), std::string::npos) << heard;
    // The file must be readable and writable by its owner and nobody else, whatever the umask: it
    // holds a recording of the room.
    EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(OvAneMic, RecordsThroughArecordWithoutParecord) {
    support::SoundServer server;
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    auto fixture = support::fixture_sentence(server.dir());
    auto bin = server.dir() / "bin";
    std::filesystem::create_directory(bin);
    // The helper gets a PATH with this one folder, where parecord is not to be found. The links
    // expect both tools in /usr/bin.
    for (const char* tool : {"arecord", "ffmpeg"}) std::filesystem::create_symlink(std::string("/usr/bin/") + tool, bin / tool);
    auto out = server.dir() / "dictation.m4a";

    Recording rec(out, {{"PATH", bin.string()}});
    ASSERT_EQ(rec.line(), "recording") << rec.errors();
    server.play(fixture);
    rec.interrupt();
    auto levels = levels_until_end(rec);
    int status = rec.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << rec.errors();
    ASSERT_FALSE(levels.empty());
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.4);
    EXPECT_GT(support::audio_seconds(out).value_or(0), 1.0);
}

TEST(OvAneMic, NeverReplacesAFileOrFollowsALink) {
    support::TempDir dir;
    auto existing = dir.path() / "existing.m4a";
    std::ofstream(existing) << "kept";
    auto target = dir.path() / "target";
    std::ofstream(target) << "target kept";
    auto link = dir.path() / "link.m4a";
    std::filesystem::create_symlink(target, link);
    // The link's target exists and can be written, so opening the path in the ordinary way would
    // succeed and empty it. Both paths must be refused before "recording" is printed, which is why
    // the first read finds the end of the output.
    for (const auto& path : {existing, link}) {
        Recording rec(path);
        EXPECT_EQ(rec.line(), std::nullopt);
        int status = rec.wait();
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(rec.errors().starts_with("ov-ane: cannot create ")) << rec.errors();
    }
    EXPECT_EQ(read_all(existing), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_all(target), "target kept");
}

TEST(OvAneMic, WithoutAnyWayToRecordSaysWhyBeforeAnyLine) {
    support::TempDir dir;
    // The socket named here does not exist, and the helper inherits the variable from the test, so
    // a sound server running on this machine is not used by mistake.
    support::ScopedEnv pulse("PULSE_SERVER", "unix:" + (dir.path() / "nobody-here").string());
    auto out = dir.path() / "dictation.m4a";
    Recording rec(out);
    EXPECT_EQ(rec.line(), std::nullopt);
    int status = rec.wait();
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(rec.errors().starts_with("ov-ane: cannot record: parecord: ")) << rec.errors();
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(OvAneMic, EndsWithItsRecorderWhenNobodyReadsItsLevels) {
    support::SoundServer server;
    if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
    Recording rec(server.dir() / "dictation.m4a");
    ASSERT_EQ(rec.line(), "recording") << rec.errors();
    // No interrupt is sent: the helper has to notice by itself that its levels can no longer be
    // written. If it did not, wait() below would not return.
    rec.close_output();
    int status = rec.wait();
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(rec.group_gone()) << "the recorder outlived the helper";
}

}  // namespace
