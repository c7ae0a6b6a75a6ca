// The Document tab of the real application: documents chosen in the desktop's file dialog (typed
// into it through xdotool, as a user would) are translated by the real job script through `ov`
// and the local model server, saved beside the original, and handed to the desktop's
// application for their type.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
const char* const kPdfType = "application/pdf";
// The title of the tab's chooser, as xdotool's pattern.
const char* const kDialogTitle = "^Choose a document$";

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

// Picks and translates two documents one after the other, each chosen in its own dialog.
const std::string choose_and_translate_two = std::string(kPageHelpers) + R"JS(
document.querySelector('.tab-btn[data-tab="tab-document"]').click();
const runs = [];
for (let i = 0; i < 2; i++) {
  const previous = $('doc-file').textContent;
  $('doc-pick').click();
  const chosen = await until(() => $('doc-file').textContent !== previous, 150000);
  const file = $('doc-file').textContent;
  $('doc-translate').click();
  await until(() => !$('doc-translate').disabled &&
    ($('doc-status').classList.contains('success') || $('doc-status').classList.contains('error')), 120000);
  runs.push({ chosen, file, status: $('doc-status').textContent, statusClass: $('doc-status').className });
}
return { runs, violations };
)JS";

// A PDF of `pages` pages written by Ghostscript from PostScript: a heading and two paragraphs
// on each.
void ghostscript_pdf(const fs::path& path, int pages) {
    fs::path source = path;
    source += ".ps";
    std::ofstream ps(source);
    ps << "%!PS-Adobe-3.0\n%%Pages: " << pages << "\n%%EndComments\n";
    for (int n = 1; n <= pages; ++n) {
        ps << "%%Page: " << n << " " << n << "\n"
           << "/Helvetica-Bold findfont 18 scalefont setfont 72 720 moveto (Chapter " << n << ": The heading) show\n"
           << "/Helvetica findfont 11 scalefont setfont\n"
           << "72 690 moveto (The first paragraph tells of the weather by the sea.) show\n"
           << "72 660 moveto (The second paragraph follows with more words.) show\nshowpage\n";
    }
    ps << "%%EOF\n";
    ps.close();
    ASSERT_EQ(run_program({"ps2pdf", source.string(), path.string()}), 0);
    fs::remove(source);
}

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
        install_handler();
    }

    // A desktop entry in the test HOME that the desktop's opener picks for DOCX and PDF files;
    // the program it names records the files it is given.
    void install_handler() {
        fs::path handler = dir.path() / "docx-handler";
        std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened.string() << "'\n";
        fs::permissions(handler, fs::perms::owner_all);
        fs::create_directories(home / ".local/share/applications");
        std::ofstream(home / ".local/share/applications/orvane-test-docx.desktop")
            << "[Desktop Entry]\nType=Application\nName=DOCX recorder\nExec=" << handler.string() << " %f\n"
            << "MimeType=" << kDocxType << ";" << kPdfType << ";\n";
        std::ofstream(home / ".config/mimeapps.list") << "[Default Applications]\n"
                                                      << kDocxType << "=orvane-test-docx.desktop\n"
                                                      << kPdfType << "=orvane-test-docx.desktop\n";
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
        std::vector<std::string> dialogs;
        if (!eventually([&] { return !(dialogs = windows_named(kDialogTitle)).empty(); }, 90s)) return "no dialog";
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
                if (eventually([] { return windows_named(kDialogTitle).empty(); }, 10s)) return {};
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
        install_handler();
    }
};

TEST_F(OnDeviceDocumentTabTest, AnEnglishDocxIsSavedInFrench) {
    EXPECT_EQ(translate_english_docx(*this, app, dir.path()), "Bonjour\nTu te vois matin\n");
}

TEST_F(DocumentTabTest, ALongPdfAndOneFromGhostscriptAreSavedTranslated) {
    // The server answers each text in capitals, so every page's blocks come back as they went.
    server.on("/v1/chat/completions", [](const fakes::RecordedRequest& request) {
        std::string text = fakes::text_to_translate(request);
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
        return fakes::translation(text);
    });
    fs::path docs = dir.path() / "docs";
    fs::create_directories(docs);
    const fs::path long_pdf = docs / "Annual report.pdf";
    const fs::path printed = docs / "printed notes.pdf";
    ASSERT_EQ(run_program({"/usr/bin/python3", "-c",
                           "import fitz, sys\nd = fitz.open()\nfor n in range(1, 41):\n"
                           "    p = d.new_page()\n"
                           "    p.insert_text((72, 90), 'Chapter %d: The heading' % n, fontsize=18)\n"
                           "    p.insert_textbox(fitz.Rect(72, 110, 520, 200), 'The first paragraph tells of the weather.')\n"
                           "    p.insert_textbox(fitz.Rect(72, 220, 520, 300), 'The second paragraph follows.')\n"
                           "d.save(sys.argv[1])\n",
                           long_pdf.string()}),
              0);
    ghostscript_pdf(printed, 6);

    app.set_page_script(choose_and_translate_two);
    app.start();
    ASSERT_EQ(choose_in_dialog(long_pdf), "") << app.output();
    ASSERT_EQ(choose_in_dialog(printed), "") << app.output();

    auto outcome = app.page_result(150s);
    ASSERT_TRUE(outcome.has_value()) << app.output();
    ASSERT_TRUE(outcome->contains("result")) << outcome->dump() << "\n" << app.output();
    const auto& r = (*outcome)["result"];
    ASSERT_EQ(r["runs"].size(), 2u) << r.dump();
    struct Expected {
        std::string file;
        fs::path saved;
        int pages;
    };
    const std::vector<Expected> expected{{"Annual report.pdf", docs / "Annual report.fr.pdf", 40},
                                         {"printed notes.pdf", docs / "printed notes.fr.pdf", 6}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& run = r["runs"][i];
        EXPECT_EQ(run["file"], expected[i].file);
        EXPECT_EQ(run["status"], "Saved: " + expected[i].saved.string()) << run.dump() << "\n" << app.output();
        EXPECT_EQ(run["statusClass"], "job-status success");
        // Every page of the saved copy holds its translated heading.
        std::string headings = output_of("/usr/bin/python3", {"-c",
                                                              "import fitz, sys\n"
                                                              "for p in fitz.open(sys.argv[1]): "
                                                              "print(p.get_text().splitlines()[0])\n",
                                                              expected[i].saved.string()});
        std::string wanted;
        for (int n = 1; n <= expected[i].pages; ++n) wanted += "CHAPTER " + std::to_string(n) + ": THE HEADING\n";
        EXPECT_EQ(headings, wanted) << expected[i].saved;
    }
    EXPECT_EQ(r["violations"], nlohmann::json::array());
}

}  // namespace
}  // namespace e2e
