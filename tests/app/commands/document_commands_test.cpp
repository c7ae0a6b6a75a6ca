#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/browser/browser_sandbox.hpp"
#include "app/commands/command_support.hpp"
#include "fakes/recording_events.hpp"
#include "support/scoped_env.hpp"

namespace {

using command_support::error_of;
using command_support::read_text;
using command_support::value_of;
using nlohmann::json;
using Strings = std::vector<std::string>;

// Stand-ins for the two job scripts: each records its arguments, reports two progress lines and
// prints what the test asks for.
constexpr const char* kStandIn = R"(import json, os, sys
with open(os.environ["JOB_LOG"], "a") as log:
    log.write(json.dumps(sys.argv) + "\n")
sys.stderr.write("page 1/2\n  VL context: 2 pages read  \n")
sys.stdout.write(os.environ.get("JOB_OUTPUT", ""))
sys.exit(int(os.environ.get("JOB_STATUS", "0")))
)";

class DocumentCommands : public ::testing::Test {
protected:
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
    support::ScopedEnv output_{"JOB_OUTPUT", "/nowhere/out.fr.pdf\n"};
    support::ScopedEnv status_{"JOB_STATUS", "0"};
    browser_test::RecordingLauncher launcher_;
    struct InstallLauncher {
        explicit InstallLauncher(browser::Launcher* l) { browser::set_launcher(l); }
        ~InstallLauncher() { browser::set_launcher(nullptr); }
    } installed_{&launcher_};
};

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
    ASSERT_EQ(started.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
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
        fakes::RecordingEvents recorded;
        value_of(c.command, {{"path", "/p/x.png"}, {"target", "en"}, {"useVl", true}});
        EXPECT_EQ(runs().back().at(0), script(c.script));
        std::vector<json> expected{"page 1/2", "  VL context: 2 pages read  "};
        EXPECT_EQ(recorded.payloads(c.event), expected) << c.command;
    }
}

TEST_F(DocumentCommands, UnsafeArgumentsAreRefusedBeforeAnythingStarts) {
    for (const char* command : {"translate_document_cmd", "translate_image_cmd"}) {
        EXPECT_EQ(error_of(command, {{"path", "docs/a.pdf"}, {"target", "fr"}}), "not an absolute path: docs/a.pdf");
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
        support::ScopedEnv out("JOB_OUTPUT", "progress\n" + written.string() + "   \n\n");
        EXPECT_EQ(value_of("translate_document_cmd", {{"path", "/d/report.docx"}, {"target", "fr"}}),
                  written.string());
    }
    EXPECT_EQ(launcher_.started(), (std::vector<Strings>{{"/usr/bin/xdg-open", written.string()}}));

    for (const std::string& result : Strings{"report.fr.docx", (root_.path() / "missing.fr.docx").string(), root_.path().string()}) {
        support::ScopedEnv out("JOB_OUTPUT", result + "\n");
        EXPECT_EQ(value_of("translate_document_cmd", {{"path", "/d/report.docx"}, {"target", "fr"}}), result);
    }
    EXPECT_EQ(launcher_.started().size(), 1u) << "nothing else opened";

    launcher_.fail_with("No such file or directory");
    support::ScopedEnv out("JOB_OUTPUT", written.string() + "\n");
    EXPECT_EQ(value_of("translate_image_cmd", {{"path", "/d/p.png"}, {"target", "fr"}}), written.string());
}

TEST_F(DocumentCommands, RunnerErrorsReachThePageUnchangedAndOpenNothing) {
    {
        support::ScopedEnv out("JOB_OUTPUT", "  \n");
        EXPECT_EQ(error_of("translate_document_cmd", {{"path", "/d/a.txt"}, {"target", "fr"}}),
                  "/usr/bin/python3 produced no output path");
    }
    {
        support::ScopedEnv status("JOB_STATUS", "1");
        EXPECT_EQ(error_of("translate_image_cmd", {{"path", "/d/a.png"}, {"target", "fr"}}),
                  "  VL context: 2 pages read  ");
    }
    EXPECT_TRUE(launcher_.started().empty());
}

}  // namespace
