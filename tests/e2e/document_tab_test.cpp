// The Document tab of the real application: a DOCX chosen in the desktop's file dialog (typed
// into it through xdotool, as a user would) is translated by the real job script through `ov`
// and the local model server, saved beside the original, and handed to the desktop's
// application for DOCX files.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/running_app.hpp"
#include "fakes/fake_model_server.hpp"
#include "process/process.hpp"
#include "support/terminated_parts.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const char* const kDocxType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

// Opens the picker, waits for the test to choose the file in the dialog, translates it and
// waits for the outcome.
const std::string choose_and_translate = std::string(kPageHelpers) + R"JS(
document.querySelector('.tab-btn[data-tab="tab-document"]').click();
$('doc-pick').click();
const chosen = await until(() => !$('doc-translate').disabled, 150000);
const file = $('doc-file').textContent;
$('doc-translate').click();
const statuses = [];
await until(() => {
  const s = $('doc-status').textContent;
  if (s && statuses[statuses.length - 1] !== s) statuses.push(s);
  return $('doc-status').classList.contains('success') || $('doc-status').classList.contains('error');
}, 80000);
return {
  chosen,
  file,
  statuses,
  status: $('doc-status').textContent,
  statusClass: $('doc-status').className,
  target: $('doc-target').value,
  violations,
};
)JS";

// The standard output of a program run to its end; empty when it could not be run.
std::string output_of(const fs::path& program, std::vector<std::string> args) {
    process::Command command;
    command.program = program;
    command.args = std::move(args);
    auto done = process::run(command);
    return done ? done->out : std::string();
}

// The ids of the visible top-level windows whose name matches `pattern`.
std::vector<std::string> windows_named(const std::string& pattern) {
    std::vector<std::string> ids;
    std::string text = output_of("xdotool", {"search", "--onlyvisible", "--name", pattern});
    for (auto& line : support::terminated_parts(text, '\n')) {
        if (!line.empty()) ids.push_back(std::move(line));
    }
    return ids;
}

class DocumentTabTest : public AppTest {
public:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        server.on("/v1/models", fakes::Reply::models({"hy-mt1.5-7b"}));
        server.on("/v1/chat/completions", fakes::Reply::chat(R"({"src":"en","text":"Bonjour le monde"})"));
        fs::create_directories(home / ".config" / "orvane");
        std::ofstream(home / ".config" / "orvane" / "config.toml")
            << "base_url = \"" << server.base_url() << "\"\napi_key = \"k\"\nmodel = \"hy-mt1.5-7b\"\n\n"
            << "[targets]\nfr = \"French\"\n\n[ane]\nenabled = false\n";
        install_docx_handler();
    }

    // A desktop entry in the test HOME that the desktop's opener picks for DOCX files; the
    // program it names records the files it is given.
    void install_docx_handler() {
        fs::path handler = dir.path() / "docx-handler";
        std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened.string() << "'\n";
        fs::permissions(handler, fs::perms::owner_all);
        fs::create_directories(home / ".local/share/applications");
        std::ofstream(home / ".local/share/applications/orvane-test-docx.desktop")
            << "[Desktop Entry]\nType=Application\nName=DOCX recorder\nExec=" << handler.string() << " %f\n"
            << "MimeType=" << kDocxType << ";\n";
        std::ofstream(home / ".config/mimeapps.list")
            << "[Default Applications]\n" << kDocxType << "=orvane-test-docx.desktop\n";
    }

    // Waits (at most `limit`) until `done` holds; whether it did.
    static bool eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(100ms);
        }
        return true;
    }

    // Types `path` into the file dialog once it shows, and accepts it; answers which step failed.
    std::string choose_in_dialog(const fs::path& path) {
        // The dialog has no title of its own, so GTK names it after the program; the main window
        // carries the product's name and version.
        std::vector<std::string> dialogs;
        if (!eventually([&] { return !(dialogs = windows_named("^orvane$")).empty(); }, 90s)) return "no dialog";
        if (dialogs.size() != 1) return "more than one dialog";
        const std::string dialog = dialogs.front();
        // Keys go to the window with the focus. A "/" typed in the dialog opens its location
        // field; a later try opens it with Ctrl+L and selects what is there, so that the path
        // replaces whatever an earlier try left.
        for (int attempt = 0; attempt < 3; ++attempt) {
            run_program({"xdotool", "windowfocus", dialog});
            if (!eventually([&] { return output_of("xdotool", {"getwindowfocus"}) == dialog + "\n"; }, 10s)) continue;
            if (attempt > 0) run_program({"xdotool", "key", "--delay", "100", "ctrl+l", "ctrl+a"});
            run_program({"xdotool", "type", "--delay", "30", path.string()});
            // The location field's completion may take the first Return for itself; a second one
            // then opens the file.
            for (int press = 0; press < 2; ++press) {
                run_program({"xdotool", "key", "Return"});
                if (eventually([] { return windows_named("^orvane$").empty(); }, 10s)) return {};
            }
        }
        return "the dialog stayed open";
    }

    fakes::FakeModelServer server;
    fs::path home = dir.path() / "home";
    fs::path opened = dir.path() / "opened.txt";
};

// Makes an English DOCX of two paragraphs, chooses it in the tab, translates it into the tab's
// default target and checks what the tab shows and that the desktop opened the result; answers
// the result's paragraphs, one a line.
std::string translate_english_docx(DocumentTabTest& test, RunningApp& app, const fs::path& work) {
    fs::path docs = work / "docs";
    fs::create_directories(docs);
    fs::path source = docs / "Quarterly report.docx";
    EXPECT_EQ(run_program({"/usr/bin/python3", "-c",
                           "import docx, sys\nd = docx.Document()\nd.add_paragraph('Good morning')\n"
                           "d.add_paragraph('See you tomorrow')\nd.save(sys.argv[1])\n",
                           source.string()}),
              0);

    app.set_page_script(choose_and_translate);
    app.start();
    EXPECT_EQ(test.choose_in_dialog(source), "") << app.output();

    auto outcome = app.page_result(90s);
    EXPECT_TRUE(outcome.has_value()) << app.output();
    if (!outcome) return {};
    EXPECT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    if (!outcome->contains("result")) return {};
    const auto& r = (*outcome)["result"];
    const fs::path result = docs / "Quarterly report.fr.docx";

    EXPECT_EQ(r["chosen"], true);
    EXPECT_EQ(r["file"], "Quarterly report.docx");
    EXPECT_EQ(r["target"], "fr");
    EXPECT_EQ(r["status"], "Saved: " + result.string()) << r.dump() << "\n" << app.output();
    EXPECT_EQ(r["statusClass"], "job-status success");
    EXPECT_EQ(r["statuses"].front(), "Reading the document…");
    EXPECT_EQ(r["violations"], nlohmann::json::array());

    // The desktop's opener starts its DOCX application with the saved copy (not waited for).
    auto end = std::chrono::steady_clock::now() + 60s;
    while (read_text(test.opened).empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(read_text(test.opened), result.string() + "\n");

    return output_of("/usr/bin/python3", {"-c",
                                          "import docx, sys\n"
                                          "for p in docx.Document(sys.argv[1]).paragraphs: "
                                          "print(p.text)\n",
                                          result.string()});
}

TEST_F(DocumentTabTest, ADocxChosenInTheDialogIsSavedTranslatedAndOpened) {
    // The saved copy holds the server's translation in place of every paragraph.
    EXPECT_EQ(translate_english_docx(*this, app, dir.path()), "Bonjour le monde\nBonjour le monde\n");
}

// No configuration and nothing serving models: the on-device helper translates the document
// into the tab's default target, French, which it reaches from English through Spanish.
class OnDeviceDocumentTabTest : public DocumentTabTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        install_docx_handler();
    }
};

TEST_F(OnDeviceDocumentTabTest, AnEnglishDocxIsSavedInFrench) {
    EXPECT_EQ(translate_english_docx(*this, app, dir.path()), "Bonjour\nTu te vois matin\n");
}

}  // namespace
}  // namespace e2e
