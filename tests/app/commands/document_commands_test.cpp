#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/browser/browser_sandbox.hpp"
#include "app/commands/command_support.hpp"
#include "fakes/recording_events.hpp"
#include "support/process_alive.hpp"
#include "support/scoped_env.hpp"

namespace {

using command_support::error_of;
using command_support::read_text;
using command_support::value_of;
using nlohmann::json;
using Strings = std::vector<std::string>;

// Stand-ins for the two job scripts: each records its arguments, reports two progress lines and
// prints what the test asks for. Asked to, it first starts a child that outlives it unless its
// group is killed (JOB_CHILD_PID names the file for the child's pid), reports JOB_TICKS more
// lines 0.3 s apart, and keeps silent for JOB_SILENCE seconds.
constexpr const char* kStandIn = R"(import json, os, subprocess, sys, time
with open(os.environ["JOB_LOG"], "a") as log:
    log.write(json.dumps(sys.argv) + "\n")
if os.environ.get("JOB_CHILD_PID"):
    child = subprocess.Popen(["sleep", "60"])
    with open(os.environ["JOB_CHILD_PID"], "w") as f:
        f.write(str(child.pid))
sys.stderr.write("page 1/2\n  VL context: 2 pages read  \n")
sys.stderr.flush()
for tick in range(int(os.environ.get("JOB_TICKS", "0"))):
    time.sleep(0.3)
    sys.stderr.write("page %d/100\n" % tick)
    sys.stderr.flush()
time.sleep(float(os.environ.get("JOB_SILENCE", "0")))
sys.stdout.write(os.environ.get("JOB_OUTPUT", ""))
sys.exit(int(os.environ.get("JOB_STATUS", "0")))
)";

// Member order matters here: log_ is built from root_, and the environment entries from both.
// Members go in reverse, so the environment entries are undone before the temporary folder they
// point into is removed.
class DocumentCommands : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so root_ already exists. Each temporary
    // stream closes at the end of its statement, which leaves the script complete on disk before a
    // command can start it.
    DocumentCommands() {
        std::filesystem::create_directories(root_.path() / "scripts");
        for (const char* name : {"translate_doc.py", "translate_image.py"}) {
            std::ofstream(root_.path() / "scripts" / name) << kStandIn;
        }
    }

    std::string script(const char* name) const { return (root_.path() / "scripts" / name).string(); }

    // The argument lists the scripts were started with, interpreter's own argv[0] left out.
    std::vector<Strings> runs() const {
        std::vector<Strings> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) out.push_back(json::parse(line).get<Strings>());
        return out;
    }

    support::TempHome home_;
    support::TempDir root_;
    std::filesystem::path log_ = root_.path() / "runs.log";
    support::ScopedEnv ov_root_{"OV_ROOT", root_.path().string()};
    support::ScopedEnv python_{"OV_PYTHON", "/usr/bin/python3"};
    support::ScopedEnv job_log_{"JOB_LOG", log_.string()};
    // An absolute path with no file behind it: the command answers it, yet nothing is opened.
    // Tests that care about opening override it.
    support::ScopedEnv output_{"JOB_OUTPUT", "/nowhere/out.fr.pdf\n"};
    support::ScopedEnv status_{"JOB_STATUS", "0"};
    browser_test::RecordingLauncher launcher_;
    // Declared after launcher_ and so destroyed before it: the global pointer is reset while the
    // launcher is still alive. Placed earlier, it would leave the pointer dangling for a moment
    // during teardown.
    struct InstallLauncher {
        explicit InstallLauncher(browser::Launcher* l) { browser::set_launcher(l); }
        ~InstallLauncher() { browser::set_launcher(nullptr); }
    } installed_{&launcher_};
};

// A missing key, null and true all lead to the same command line; only false adds "--no-vl". The
// upper-case "ZH-TW" shows that the target's case is kept, and the blank in the path that it
// travels as one argument.
TEST_F(DocumentCommands, VlAddsAnOptionOnlyWhenFalseAndTheTargetArrivesUnchanged) {
    struct Case {
        json use_vl;  // a discarded value: the key is left out
        std::string target;
        Strings tail;
    };
    const std::vector<Case> cases{
        {json::value_t::discarded, "fr", {}},
        {nullptr, "zh-tw", {}},
        {true, "ZH-TW", {}},
        {false, "de", {"--no-vl"}},
    };
    for (const auto& c : cases) {
        json args{{"path", "/docs/a b.pdf"}, {"target", c.target}};
        if (!c.use_vl.is_discarded()) args["useVl"] = c.use_vl;
        EXPECT_EQ(value_of("translate_document_cmd", args), "/nowhere/out.fr.pdf");
    }
    auto started = runs();
    // Fatal on purpose, because the loop below indexes started by the position of the case.
    ASSERT_EQ(started.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The fourth case, for example, expects the script path, "/docs/a b.pdf", "de" and then
        // "--no-vl".
        Strings expected{script("translate_doc.py"), "/docs/a b.pdf", cases[i].target};
        expected.insert(expected.end(), cases[i].tail.begin(), cases[i].tail.end());
        EXPECT_EQ(started[i], expected);
    }
}

TEST_F(DocumentCommands, EachJobStreamsItsOwnEventFromItsOwnScript) {
    struct Case {
        const char* command;
        const char* script;
        const char* event;
    };
    for (const auto& c : {Case{"translate_document_cmd", "translate_doc.py", "doc-progress"},
                          Case{"translate_image_cmd", "translate_image.py", "image-progress"}}) {
        // A fresh recorder for each command, alive before the command runs, so that the payloads
        // compared below belong to this job alone.
        fakes::RecordingEvents recorded;
        value_of(c.command, {{"path", "/p/x.png"}, {"target", "en"}, {"useVl", true}});
        // The log still holds the previous command's run, hence back(); element 0 is the script
        // path as the interpreter received it.
        EXPECT_EQ(runs().back().at(0), script(c.script));
        // Only the line ending is removed: the blanks around the second line must reach the page
        // as the script wrote them.
        std::vector<json> expected{"page 1/2", "  VL context: 2 pages read  "};
        EXPECT_EQ(recorded.payloads(c.event), expected) << c.command;
    }
}

TEST_F(DocumentCommands, UnsafeArgumentsAreRefusedBeforeAnythingStarts) {
    for (const char* command : {"translate_document_cmd", "translate_image_cmd"}) {
        EXPECT_EQ(error_of(command, {{"path", "docs/a.pdf"}, {"target", "fr"}}), "not an absolute path: docs/a.pdf");
        // Passed on, this target would look like an option to the script, so it has to fail as a
        // language code.
        EXPECT_EQ(error_of(command, {{"path", "/docs/a.pdf"}, {"target", "--no-vl"}}),
                  "not a language code: --no-vl");
        EXPECT_EQ(error_of(command, {{"path", "/docs/a.pdf"}, {"target", "fr;x"}}), "not a language code: fr;x");
    }
    EXPECT_FALSE(std::filesystem::exists(log_));
    EXPECT_TRUE(launcher_.started().empty());
}

TEST_F(DocumentCommands, OnlyAnExistingAbsoluteResultIsOpened) {
    auto written = root_.path() / "report.fr.docx";
    std::ofstream(written) << "x";
    {
        // The answer is the last line that is not blank, without its trailing blanks: "progress"
        // and the empty line at the end are both passed over.
        support::ScopedEnv out("JOB_OUTPUT", "progress\n" + written.string() + "   \n\n");
        EXPECT_EQ(value_of("translate_document_cmd", {{"path", "/d/report.docx"}, {"target", "fr"}}),
                  written.string());
    }
    EXPECT_EQ(launcher_.started(), (std::vector<Strings>{{"/usr/bin/xdg-open", written.string()}}));

    // A relative name, an absolute path to nothing and an existing folder: each is still answered
    // as printed, but none is a file to open. The launcher's count therefore stays at the one from
    // above.
    for (const std::string& result : Strings{"report.fr.docx", (root_.path() / "missing.fr.docx").string(), root_.path().string()}) {
        support::ScopedEnv out("JOB_OUTPUT", result + "\n");
        EXPECT_EQ(value_of("translate_document_cmd", {{"path", "/d/report.docx"}, {"target", "fr"}}), result);
    }
    EXPECT_EQ(launcher_.started().size(), 1u) << "nothing else opened";

    // Failing to open the file must not fail the command: the translation is written, so its path
    // is still the answer.
    launcher_.fail_with("No such file or directory");
    support::ScopedEnv out("JOB_OUTPUT", written.string() + "\n");
    EXPECT_EQ(value_of("translate_image_cmd", {{"path", "/d/p.png"}, {"target", "fr"}}), written.string());
}

TEST_F(DocumentCommands, RunnerErrorsReachThePageUnchangedAndOpenNothing) {
    {
        // Exit status 0 with only blanks on stdout counts as an error, and the message names the
        // interpreter that was run.
        support::ScopedEnv out("JOB_OUTPUT", "  \n");
        EXPECT_EQ(error_of("translate_document_cmd", {{"path", "/d/a.txt"}, {"target", "fr"}}),
                  "/usr/bin/python3 produced no output path");
    }
    {
        // The default output path is still printed here, so the exit status takes precedence over
        // it. The error is the last stderr line, with its blanks kept.
        support::ScopedEnv status("JOB_STATUS", "1");
        EXPECT_EQ(error_of("translate_image_cmd", {{"path", "/d/a.png"}, {"target", "fr"}}),
                  "  VL context: 2 pages read  ");
    }
    EXPECT_TRUE(launcher_.started().empty());
}

// A job is bounded by how long it goes without a progress line, not by how long it runs. The
// tests give it 1 s to start and 2 s per megabyte of its input.
class DocumentJobLimit : public DocumentCommands {
protected:
    // A file of `bytes` (sparse: nothing is written) to translate.
    std::string input_of(std::uintmax_t bytes) const {
        // The size is part of the name, so inputs of different sizes in one test do not overwrite
        // each other.
        auto path = root_.path() / ("input-" + std::to_string(bytes) + ".pdf");
        std::ofstream(path).close();
        std::filesystem::resize_file(path, bytes);
        return path.string();
    }

    support::ScopedEnv allowance_{"OV_TEST_JOB_ALLOWANCE", "1,2"};
};

TEST_F(DocumentJobLimit, ASilentJobIsStoppedWithWhatItStartedAndSaysWhy) {
    const auto pid_file = root_.path() / "child.pid";
    support::ScopedEnv child("JOB_CHILD_PID", pid_file.string());
    // Far longer than the 1 s a 10-byte input is allowed, so the job can end in time only by being
    // stopped.
    support::ScopedEnv silence("JOB_SILENCE", "60");
    for (const char* command : {"translate_document_cmd", "translate_image_cmd"}) {
        const auto started = std::chrono::steady_clock::now();
        const std::string error = error_of(command, {{"path", input_of(10)}, {"target", "fr"}});
        const auto took = std::chrono::steady_clock::now() - started;
        // The first number is the time the job ran, which may come out as 1 or 2; the second is
        // the allowance.
        EXPECT_TRUE(std::regex_match(error, std::regex("stopped after [12] s: no progress for 1 s"))) << error;
        EXPECT_LT(took, std::chrono::seconds(10)) << command;

        // The script's own child went with it: its pid is gone (or a zombie no one waits for).
        const pid_t grandchild = std::stoi(read_text(pid_file));
        auto gone = [grandchild] { return !support::process_alive(grandchild); };
        // A killed process may take a moment to disappear, so this polls for up to 50 times 50 ms,
        // 2.5 s in all.
        for (int i = 0; i < 50 && !gone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(gone()) << command;
        // Reached only when the check above failed; it keeps the 60 s sleeper from outliving the
        // test.
        if (!gone()) ::kill(grandchild, SIGKILL);
    }
    EXPECT_TRUE(launcher_.started().empty());
}

TEST_F(DocumentJobLimit, AJobThatKeepsReportingRunsPastItsAllowance) {
    // Ten lines 0.3 s apart: three seconds in all, three times the allowance.
    support::ScopedEnv ticks("JOB_TICKS", "10");
    fakes::RecordingEvents recorded;
    EXPECT_EQ(value_of("translate_document_cmd", {{"path", input_of(10)}, {"target", "fr"}}), "/nowhere/out.fr.pdf");
    // Two opening lines plus ten ticks. Each gap of 0.3 s is below the 1 s limit, which starts
    // again with every line.
    EXPECT_EQ(recorded.payloads("doc-progress").size(), 12u);
}

TEST_F(DocumentJobLimit, TheAllowanceGrowsWithTheInput) {
    // Silent for 1.5 s: past the allowance of a small file, within that of a megabyte's.
    support::ScopedEnv silence("JOB_SILENCE", "1.5");
    // One megabyte allows about 1 + 2 = 3 s, more than the 1.5 s of silence; the single byte below
    // leaves about 1 s, so the same silence stops that job.
    EXPECT_EQ(value_of("translate_document_cmd", {{"path", input_of(1024 * 1024)}, {"target", "fr"}}),
              "/nowhere/out.fr.pdf");
    EXPECT_TRUE(std::regex_match(error_of("translate_document_cmd", {{"path", input_of(1)}, {"target", "fr"}}),
                                 std::regex("stopped after [12] s: no progress for 1 s")));
}

}  // namespace
