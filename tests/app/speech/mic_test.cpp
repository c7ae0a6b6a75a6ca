// Dictation through stand-in helpers: the start, the level events and the stop.

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "fakes/recording_events.hpp"
#include "speech/mic.hpp"
#include "speech_fixture.hpp"

namespace {

using command_support::error_of;
using command_support::value_of;

// True once no running process (zombies aside) belongs to the group; SIGKILL lands shortly
// after it is sent, so this looks for a while before it says no.
bool group_gone(const std::string& pid_text) {
    // The text is a shell's own pid, which is also the group id only when the helper leads its own
    // group. stol stops at the newline that echo wrote.
    const long group = std::stol(pid_text);
    for (int i = 0; i < 100; ++i) {
        bool any = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            // Entries that are not processes, and processes that ended since the listing, have no
            // line to read.
            if (!std::getline(stat, line)) continue;
            // The command name stands in parentheses and may itself hold spaces or a closing one,
            // so the last one is searched. "42 (a) b) S 1 42" leaves "S 1 42": state, parent,
            // group.
            auto close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            long parent = 0, pgrp = 0;
            rest >> state >> parent >> pgrp;
            // A killed process stays listed as a zombie until its parent collects it, so it must
            // not count as running.
            if (pgrp == group && state != 'Z') any = true;
        }
        if (!any) return true;
        // 100 rounds of 20 ms give the group about two seconds to go.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits (boundedly) for the level reader to pass on what the helper printed before it ended.
std::vector<nlohmann::json> levels_once_settled(const fakes::RecordingEvents& events, std::size_t wanted) {
    // Gives up after 250 rounds of 20 ms, about five seconds, and returns what has arrived, so a
    // failing comparison shows the levels seen.
    for (int i = 0; i < 250 && events.payloads("mic-level").size() < wanted; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return events.payloads("mic-level");
}

TEST(Dictation, RecordsIntoThePrivateFolderAndPassesOnlyGoodLevels) {
    speech_fixture::Surroundings s;
    fakes::RecordingEvents events;
    // Of these lines four become levels: 0.5, 0.25 despite the extra spaces, -1 raised to 0 and 2
    // lowered to 1. The others are dropped. The loop sleeps in short steps because the shell runs
    // its trap only once the current command has ended.
    s.helper(R"(printf '%s\n' "$@" > "$d/args"
trap 'exit 0' INT
echo 'L 0.9'
printf 'L 0.5\nL  0.25 \nL\nL0.5\nL nan\nL inf\nL x\nL -1\nL 2\nnoise\n'
while :; do sleep 0.05; done)");

    EXPECT_EQ(value_of("mic_start_cmd"), nullptr);
    EXPECT_EQ(error_of("mic_start_cmd"), "already recording");
    // The levels are read while the helper still records: a stop that came first would end it
    // before a slow machine let it print them.
    // The first line only says that recording runs: it is never a level.
    EXPECT_EQ(levels_once_settled(events, 4), (std::vector<nlohmann::json>{0.5, 0.25, 0.0, 1.0}));
    auto path = value_of("mic_stop_cmd");
    // The helper is given the path of the recording, and the stop answers that same path.
    EXPECT_EQ(s.note("args"), "mic\n" + path.get<std::string>() + "\n");
    // Dots in the folder's path are escaped, since a bare dot in the pattern would match any
    // character.
    EXPECT_TRUE(std::regex_match(path.get<std::string>(),
                                 std::regex(std::regex_replace(s.private_folder().string(), std::regex("[.]"), "\\.") +
                                            "/ov-mic-[0-9]+\\.m4a")))
        << path;
    EXPECT_EQ(events.payloads("mic-level"), (std::vector<nlohmann::json>{0.5, 0.25, 0.0, 1.0}));
    EXPECT_EQ(error_of("mic_stop_cmd"), "not recording");
    auto mode = std::filesystem::status(s.private_folder()).permissions() & std::filesystem::perms::all;
    EXPECT_EQ(mode, std::filesystem::perms::owner_all);
}

TEST(Dictation, AStartThatFailsAnswersTheHelpersReason) {
    struct Case {
        std::string body;
        std::string expected;
    };
    // The reason loses its "ov-ane: " prefix, even when it is doubled, and the blanks around it. A
    // helper that says nothing gets a general message. The third case shows that a blank first
    // line does not count as a start.
    for (const auto& c : {
             Case{"printf 'ov-ane: ov-ane: no microphone here \\n' >&2; exit 1", "no microphone here"},
             Case{"exit 1", "the microphone could not start"},
             Case{"echo '   '; echo 'ov-ane: why' >&2; exit 3", "why"},
         }) {
        speech_fixture::Surroundings s;
        s.helper(c.body);
        EXPECT_EQ(error_of("mic_start_cmd"), c.expected) << c.body;
        // Nothing is recording afterwards.
        EXPECT_EQ(error_of("mic_stop_cmd"), "not recording");
    }
}

TEST(Dictation, AStopAnswersFromTheHelpersEnd) {
    struct Case {
        std::string on_interrupt;
        std::string expected;
    };
    // Unlike a failed start, a failed stop keeps the "ov-ane: " prefix.
    for (const auto& c : {
             Case{"echo 'ov-ane: the file is broken' >&2; exit 1", "ov-ane: the file is broken"},
             Case{"exit 1", "dictation failed"},
         }) {
        speech_fixture::Surroundings s;
        // The trap's action stands in double quotes because the first case uses single quotes
        // inside it.
        s.helper("trap \"" + c.on_interrupt + "\" INT\necho go\nwhile :; do sleep 0.05; done");
        ASSERT_EQ(value_of("mic_start_cmd"), nullptr);
        EXPECT_EQ(error_of("mic_stop_cmd"), c.expected);
        EXPECT_EQ(error_of("mic_stop_cmd"), "not recording");
    }
}

TEST(Dictation, AHelperWritingMuchOnItsErrorStreamNeverStalls) {
    speech_fixture::Surroundings s;
    // Writes 1 MiB, far more than a pipe holds, before the first line. If nobody read the error
    // stream meanwhile, the helper would block and "go" would not come.
    s.helper(R"(head -c 1048576 /dev/zero | tr '\000' e >&2
trap 'printf "the last words" >&2; exit 1' INT
echo go
while :; do sleep 0.05; done)");
    ASSERT_EQ(value_of("mic_start_cmd"), nullptr);
    std::string said = error_of("mic_stop_cmd");
    EXPECT_TRUE(said.ends_with("eee the last words") || said.ends_with("eeethe last words")) << said.substr(0, 40);
    // Only the end of the error text is kept, at most 64 KiB, and the last words must be in it.
    EXPECT_LE(said.size(), 64u * 1024);
}

TEST(Dictation, AHelperWithoutAFirstLineIsEndedWithItsGroup) {
    speech_fixture::Surroundings s;
    // Prints nothing, so the start runs into its one second limit. The sleep in the background
    // belongs to the same group, so ending the shell alone would leave it running and the group
    // check would fail.
    s.helper("echo $$ > \"$d/pid\"\nsleep 60 &\nwait");
    auto started = speech::mic_start({.first_line = std::chrono::milliseconds(1000)});
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), "the microphone could not start");
    EXPECT_TRUE(group_gone(s.note("pid")));
}

TEST(Dictation, AHelperIgnoringTheInterruptIsKilledWithItsGroup) {
    speech_fixture::Surroundings s;
    // An empty trap makes the shell ignore the interrupt, and its children inherit that. Only the
    // kill after the finish limit can end the loop.
    s.helper("trap '' INT\necho $$ > \"$d/pid\"\necho go\nwhile :; do sleep 0.05; done");
    ASSERT_TRUE(speech::mic_start().ok());
    auto stopped = speech::mic_stop({.finish = std::chrono::milliseconds(1000)});
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error(), "dictation failed");
    EXPECT_TRUE(group_gone(s.note("pid")));
}

TEST(Dictation, LevelLinesAreReadStrictly) {
    struct Case {
        const char* line;
        std::optional<float> level;
    };
    // Numbers out of range are clamped to 0 and 1, but nan and inf are refused. The L must be a
    // capital followed by a blank, and text after the number, as in "0.5x", spoils the line.
    for (const auto& c : {Case{"L 0.5", 0.5f}, Case{"L  0.5 ", 0.5f}, Case{"L", std::nullopt}, Case{"L0.5", std::nullopt},
                          Case{"L nan", std::nullopt}, Case{"L inf", std::nullopt}, Case{"L -1", 0.0f},
                          Case{"L 2", 1.0f}, Case{"l 0.5", std::nullopt}, Case{"L 0.5x", std::nullopt},
                          Case{"L ", std::nullopt}}) {
        EXPECT_EQ(speech::parse_level(c.line), c.level) << c.line;
    }
}

}  // namespace
