// The files the real document and picture jobs write, through their commands: the job scripts
// of the checkout translate through the built `ov` and a fake model server that answers in
// capitals. What the user sees of a file's name and mode: names the scripts' protocol cannot
// carry are refused before anything starts, every other name comes back exactly, and every
// format gets the mode a new file gets under the user's umask.

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/browser/browser_sandbox.hpp"
#include "app/commands/command_support.hpp"
#include "fakes/fake_model_server.hpp"
#include "process/process.hpp"
#include "support/scoped_env.hpp"
#include "support/scoped_umask.hpp"

namespace {

namespace fs = std::filesystem;
using command_support::error_of;
using command_support::read_text;
using command_support::value_of;
using nlohmann::json;

// Writes one input of each kind the jobs read, with the libraries they read them with:
// argv[1] the kind, argv[2] the path.
constexpr const char* kMakeInput = R"(import sys, zipfile
kind, path = sys.argv[1], sys.argv[2]
if kind == "docx":
    import docx
    d = docx.Document()
    d.add_paragraph("Good morning")
    d.save(path)
elif kind == "xlsx":
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("xl/sharedStrings.xml", '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
                   "<si><t>Good morning</t></si></sst>")
elif kind == "pptx":
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("ppt/slides/slide1.xml", '<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
                   'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"><p:cSld><p:spTree><p:sp>'
                   "<p:txBody><a:p><a:r><a:t>Good morning</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>")
elif kind == "pdf":
    import fitz
    d = fitz.open()
    for i in range(2):
        d.new_page().insert_text((72, 100), "Good morning", fontsize=14)
    d.save(path)
elif kind == "png":
    from PIL import Image, ImageDraw, ImageFont
    image = Image.new("RGB", (900, 220), "white")
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 56)
    ImageDraw.Draw(image).text((30, 60), "Hello big world", fill="black", font=font)
    image.save(path)
else:
    open(path, "w").write("Good morning\n")
)";

// A mode as ls shows it in octal ("0644"), so that a failure reads as one.
std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

std::string mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return octal(st.st_mode & 07777);
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

class DocumentFiles : public ::testing::Test {
protected:
    DocumentFiles() {
        server_.on("/v1/chat/completions", [](const fakes::RecordedRequest& request) {
            std::string text = fakes::text_to_translate(request);
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
            return fakes::translation(text);
        });
        command_support::write_config(home_.path(), server_.base_url(), "[ane]\nenabled = false\n");
        fs::create_directories(docs_);
    }

    // An input of `kind` under `name` in the documents folder, mode 0644 like a user's file.
    fs::path input(const std::string& name, const std::string& kind) {
        fs::path path = docs_ / name;
        process::Command make;
        make.program = "/usr/bin/python3";
        make.args = {"-c", kMakeInput, kind, path.string()};
        auto made = process::run(make);
        EXPECT_TRUE(made && made->status.success()) << (made ? made->err : made.error());
        fs::permissions(path, static_cast<fs::perms>(0644));
        return path;
    }

    // The file the job answered, checked to be the expected name beside the input, written
    // and opened for the user.
    fs::path translated(const char* command, const fs::path& source, const std::string& expected_name) {
        auto answer = value_of(command, {{"path", source.string()}, {"target", "fr"}});
        const fs::path expected = source.parent_path() / expected_name;
        EXPECT_EQ(answer, expected.string()) << command;
        EXPECT_TRUE(fs::is_regular_file(expected)) << expected;
        const std::vector<std::string> opening{"/usr/bin/xdg-open", expected.string()};
        auto opened = launcher_.started();
        EXPECT_TRUE(!opened.empty() && opened.back() == opening) << "the written file is opened";
        return expected;
    }

    support::TempHome home_;
    support::TempDir dir_;
    fs::path docs_ = dir_.path() / "docs";
    fakes::FakeModelServer server_;
    support::ScopedEnv ov_root_{"OV_ROOT", std::string(ORVANE_SOURCE_DIR) + "/resources"};
    browser_test::RecordingLauncher launcher_;
    struct InstallLauncher {
        explicit InstallLauncher(browser::Launcher* l) { browser::set_launcher(l); }
        ~InstallLauncher() { browser::set_launcher(nullptr); }
    } installed_{&launcher_};
};

TEST_F(DocumentFiles, ANameWithALineBreakIsRefusedBeforeTheJobStarts) {
    for (const std::string name : {"new\nline.txt", "carriage\rreturn.txt", "ends with a break.txt\n"}) {
        fs::path source = input(name, "txt");
        const auto before = names_in(docs_);
        for (const char* command : {"translate_document_cmd", "translate_image_cmd"}) {
            EXPECT_EQ(error_of(command, {{"path", source.string()}, {"target", "fr"}}),
                      "file names with a line break are not supported: " + source.string());
        }
        EXPECT_EQ(names_in(docs_), before) << "nothing written";
    }
    // A folder with a line break in its name is refused the same way.
    fs::path folder = dir_.path() / "two\nlines";
    fs::create_directories(folder);
    std::ofstream(folder / "note.txt") << "Good morning\n";
    EXPECT_EQ(error_of("translate_document_cmd", {{"path", (folder / "note.txt").string()}, {"target", "fr"}}),
              "file names with a line break are not supported: " + (folder / "note.txt").string());
    EXPECT_EQ(names_in(folder), std::set<std::string>{"note.txt"});
    EXPECT_TRUE(launcher_.started().empty());
    EXPECT_TRUE(server_.requests().empty()) << "no job reached the model";
}

TEST_F(DocumentFiles, OtherNamesComeBackExactly) {
    struct Case {
        std::string name;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"notes with  spaces .txt", "notes with  spaces .fr.txt"},
        {"-rf.txt", "-rf.fr.txt"},
        {"--no-vl.md", "--no-vl.fr.md"},
        {"it's \"quoted\" $HOME `x`.txt", "it's \"quoted\" $HOME `x`.fr.txt"},
        {"Отчёт 日本語 ملاحظة.txt", "Отчёт 日本語 ملاحظة.fr.txt"},
    };
    for (const auto& c : cases) {
        fs::path out = translated("translate_document_cmd", input(c.name, "txt"), c.expected);
        EXPECT_EQ(read_text(out), "GOOD MORNING\n") << c.name;
    }
}

TEST_F(DocumentFiles, EveryFormatGetsTheModeOfANewFileUnderTheUmask) {
    struct Case {
        const char* command;
        std::string name;
        std::string kind;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"translate_document_cmd", "notes.txt", "txt", "notes.fr.txt"},
        {"translate_document_cmd", "letter.docx", "docx", "letter.fr.docx"},
        {"translate_document_cmd", "book.xlsx", "xlsx", "book.fr.xlsx"},
        {"translate_document_cmd", "deck.pptx", "pptx", "deck.fr.pptx"},
        {"translate_document_cmd", "report.pdf", "pdf", "report.fr.pdf"},
        {"translate_image_cmd", "знак sign.png", "png", "знак sign.fr.png"},
    };
    for (mode_t mask : {022, 027}) {
        const fs::path folder = docs_ / ("umask-" + std::to_string(mask));
        fs::create_directories(folder);
        support::ScopedUmask umask(mask);
        for (const auto& c : cases) {
            fs::path source = input("umask-" + std::to_string(mask) + "/" + c.name, c.kind);
            fs::path out = translated(c.command, source, c.expected);
            EXPECT_EQ(mode_of(out), octal(0666u & ~mask)) << c.name << " under umask " << octal(mask);
        }
        for (const auto& name : names_in(folder)) EXPECT_NE(name.front(), '.') << "no temporary left: " << name;
    }
}

}  // namespace
