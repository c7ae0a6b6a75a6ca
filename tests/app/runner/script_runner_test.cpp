/*
 * Runs real shell scripts through the script runner and checks both what it reports while they run
 * and what it answers at the end. Lines on standard error become progress events on a channel
 * named by the caller, while standard output supplies the result. A failed run answers with an
 * error text instead. Further tests cover how programs are found and how the time limit treats the
 * processes a script starts.
 */
#include "runner/script_runner.hpp"

#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/recording_events.hpp"
#include "runner/resource_lookup.hpp"
#include "app/runner/script_files.hpp"
#include "support/process_alive.hpp"
#include "support/scoped_env.hpp"

namespace {

using support::process_alive;
using script_files::read_text;
using script_files::write_script;

struct RunCase {
    std::string name;
    std::string script;
    // Expected progress events in order, one per error line that is not blank. Spaces around the
    // text are kept.
    std::vector<std::string> events;
    bool ok;
    std::string answer;  // the result line, or the error ("{prog}" stands for the program)
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Fills in the program path. The search starts over after each replacement, so the program text
// must not contain the mark itself, or the loop would not end.
std::string with_program(std::string text, const std::string& program) {
    const std::string mark = "{prog}";
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), program);
    return text;
}

class ScriptRunnerTest : public ::testing::TestWithParam<RunCase> {
protected:
    support::TempHome home;
    support::TempDir dir;
};

TEST_P(ScriptRunnerTest, StreamsErrorLinesAndAnswersTheOutcome) {
    const auto& c = GetParam();
    // Set up before the run, so that the first progress line is recorded too.
    fakes::RecordingEvents recorded;
    auto script = write_script(dir.path(), "job.sh", c.script);

    // No time limit here, so the script alone decides how the run ends.
    auto outcome = runner::run_script_streaming_timeout("/bin/sh", {script.string()}, "doc-progress", std::nullopt);

    std::vector<std::string> events;
    for (const auto& payload : recorded.payloads("doc-progress")) events.push_back(payload.get<std::string>());
    EXPECT_EQ(events, c.events);
    // Checked before the texts are compared; on a mismatch it prints whichever of result or error
    // the outcome holds.
    ASSERT_EQ(outcome.ok(), c.ok) << (outcome.ok() ? outcome.value() : outcome.error());
    EXPECT_EQ(outcome.ok() ? outcome.value() : outcome.error(), with_program(c.answer, "/bin/sh"));
}

// The result is the last output line that is not blank, trimmed. A failing script is explained by
// its last error line, so "one", "two" and exit 3 answer "two"; with no error line the exit status
// or signal is named. Exit status 0 without a result line still counts as failure. The last row
// writes over 100,000 bytes to one pipe and 300,000 to the other, more than a pipe normally holds,
// so the script would block unless both are drained while it runs.
INSTANTIATE_TEST_SUITE_P(
    Runs, ScriptRunnerTest,
    ::testing::Values(
        RunCase{"progress_then_path",
                "echo 'step 1' >&2; echo '  step 2  ' >&2; printf '/tmp/out.pdf\\n\\n'; exit 0",
                {"step 1", "  step 2  "}, true, "/tmp/out.pdf"},
        RunCase{"blank_error_lines_are_skipped_and_crlf_dropped",
                "printf 'real reason\\r\\n\\n   \\n\\t\\n' >&2; exit 1", {"real reason"}, false, "real reason"},
        RunCase{"silent_failure_names_the_status", "exit 1", {}, false, "{prog} exited with exit status: 1"},
        RunCase{"killed_by_a_signal", "kill -9 $$", {}, false, "{prog} exited with signal: 9 (SIGKILL)"},
        RunCase{"success_without_output", "echo working >&2; exit 0", {"working"}, false,
                "{prog} produced no output path"},
        RunCase{"success_with_only_blank_output", "printf '  \\n\\n'", {}, false, "{prog} produced no output path"},
        RunCase{"result_line_is_trimmed_and_loses_its_carriage_return",
                "printf 'first\\n  /tmp/result.png  \\r\\n \\n'", {}, true, "/tmp/result.png"},
        RunCase{"last_error_line_without_line_feed", "printf 'one\\ntwo' >&2; exit 3", {"one", "two"}, false, "two"},
        RunCase{"invalid_utf8_is_replaced_and_reading_goes_on",
                "printf 'bad \\377 byte\\nafter\\n' >&2; echo /tmp/x", {"bad \xEF\xBF\xBD byte", "after"}, true,
                "/tmp/x"},
        RunCase{"much_output_on_both_streams_does_not_stall",
                "i=0; while [ $i -lt 3000 ]; do echo \"line $i of filler text for the pipe\"; i=$((i+1)); done; "
                "head -c 300000 /dev/zero | tr '\\0' x >&2; echo >&2; echo last >&2; echo /tmp/big",
                {std::string(300000, 'x'), "last"}, true, "/tmp/big"}),
    [](const auto& row) { return row.param.name; });

// The launch failure itself is answered, with the program path and the system's reason, rather
// than an exit status.
TEST(ScriptRunner, MissingProgramCannotBeLaunched) {
    support::TempHome home;
    auto outcome = runner::run_script_streaming_timeout("/nonexistent/python3", {"x.py"}, "doc-progress", std::nullopt);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "failed to launch /nonexistent/python3: No such file or directory");
}

TEST(ScriptRunner, ScriptSeesTheHelperPathAndItsArgumentsInOrder) {
    support::TempHome home;
    support::TempDir dir;
    // Sends each fact over a different route: PATH goes out as a progress event, the arguments as
    // the result. The bar shows that "a b" arrived as one argument and was not split.
    auto script = write_script(dir.path(), "env.sh", "echo \"$PATH\" >&2; echo \"$1|$2\"");
    fakes::RecordingEvents recorded;

    auto outcome = runner::run_script_streaming_timeout("/bin/sh", {script.string(), "a b", "c"}, "audio-progress",
                                                        std::nullopt);

    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value(), "a b|c");
    auto lines = recorded.payloads("audio-progress");
    // Stops the test before the first element of an empty list would be read.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], runner::script_path_env());
}

TEST(ScriptRunner, BareProgramNameIsFoundInTheHelperPath) {
    support::TempHome home;
    // HOME/.local/bin is on the helper PATH but not on this process's PATH.
    write_script(home.path() / ".local/bin", "orvane-test-tool", "echo found-it");
    // Only the bare name is passed, so the run succeeds only if the lookup uses the helper PATH
    // built from the temporary HOME.
    auto outcome = runner::run_script_streaming_timeout("orvane-test-tool", {}, "doc-progress", std::nullopt);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value(), "found-it");
}

TEST(ScriptRunner, ScriptFindsOvByName) {
    support::TempHome home;
    support::TempDir dir;
    // This process's PATH need not hold the build's executables; the helper PATH does.
    support::ScopedEnv path("PATH", "/usr/bin:/bin");
    auto script = write_script(dir.path(), "which_ov.sh", "command -v ov");
    // The script asks its own shell for ov, which shows that the PATH handed to the child leads to
    // the build folder.
    auto outcome = runner::run_script_streaming_timeout("/bin/sh", {script.string()}, "doc-progress", std::nullopt);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value(), std::string(ORVANE_BIN_DIR) + "/ov");
}

TEST(ScriptRunner, TimeOutKillsTheWholeProcessGroup) {
    support::TempHome home;
    support::TempDir dir;
    auto pid_file = dir.path() / "child.pid";
    // Leaves a background child that outlives the shell unless the whole group is killed, and
    // notes its process id in a file. That child also inherits both output pipes and would hold
    // them open.
    auto script = write_script(dir.path(), "slow.sh",
                               "sleep 60 & echo $! > '" + pid_file.string() + "'; echo started >&2; sleep 60");
    fakes::RecordingEvents recorded;

    auto start = std::chrono::steady_clock::now();
    // The limit of 2.5 s shows up as "2 s" in the message below, which names whole seconds with
    // the fraction cut off.
    auto outcome = runner::run_script_streaming_timeout("/bin/sh", {script.string()}, "audio-progress",
                                                        runner::Timeout(2.5));
    auto waited = std::chrono::steady_clock::now() - start;

    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "no answer after 2 s, stopped. Try again, or pick the language.");
    // Far above the limit but well below the 60 s sleeps, so a slow machine passes while a run
    // that waited for the script does not.
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_EQ(recorded.payloads("audio-progress"), std::vector<nlohmann::json>{"started"});
    // The script writes this file before it reports "started", so the id is there once that event
    // has been seen.
    pid_t child = std::stoi(read_text(pid_file));
    // The grandchild was in the group; give the kernel a moment to finish it.
    for (int i = 0; i < 100 && process_alive(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(process_alive(child));
}

TEST(ScriptRunner, ScriptThatEndsInTimeIsAnsweredAndItsGroupIsLeftAlone) {
    support::TempHome home;
    support::TempDir dir;
    auto pid_file = dir.path() / "child.pid";
    // The lingering child closes the pipes, so the run ends with the script.
    auto script = write_script(dir.path(), "quick.sh",
                               "sleep 30 >/dev/null 2>&1 & echo $! > '" + pid_file.string() + "'; echo /tmp/done");

    // The script ends at once, well inside the half second, while its child sleeps on for 30 s.
    auto outcome = runner::run_script_streaming_timeout("/bin/sh", {script.string()}, "doc-progress",
                                                        runner::Timeout(0.5));
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value(), "/tmp/done");

    pid_t child = std::stoi(read_text(pid_file));
    // Waits well past the 0.5 s limit, so a watchdog still armed after the run would have struck
    // by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(process_alive(child)) << "the watchdog killed a group whose run had ended";
    ::kill(child, SIGKILL);
}

}  // namespace

namespace {

// A time-out far beyond what the clock can count (the page may send any whole number of
// seconds) must not end the script at once.
TEST(ScriptRunner, AnEnormousTimeOutLetsTheScriptFinish) {
    support::TempHome home;
    support::TempDir dir;
    // The short sleep keeps the script alive long enough for a limit that fires at once to stop it
    // before it prints its result.
    auto script = write_script(dir.path(), "slow.sh", "sleep 0.3; echo /tmp/done");
    // 1e300 seconds does not fit any integer tick count of a clock, so the runner has to deal with
    // the size before it computes a deadline.
    auto outcome = runner::run_script_streaming_timeout("/bin/sh", {script.string()}, "doc-progress",
                                                        runner::Timeout(1e300));
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value(), "/tmp/done");
}

}  // namespace
