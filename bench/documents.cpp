// What the document and picture jobs cost beyond the work they hand on, as a user waits for them:
// translate_doc.py on a 200-paragraph DOCX, on a 40-page PDF, on an XLSX of a few hundred bytes
// whose sheet holds 80,000 unclosed inline strings and on an HTML file of 40,000 unclosed
// comments, each beside one `ov translate` of the same text (a fake model server that answers at
// once, echoing the text), and translate_image.py on one picture beside `tesseract` alone reading
// it. Each job runs as the application runs it (the same interpreter, resource root and PATH).
// Prints the median of each and their ratios.
//
// Then the peak memory of translate_doc.py on Office files of a few hundred kilobytes that unpack
// to tens of megabytes (shared strings of an XLSX, paragraphs of a DOCX, each the same short text
// over and over), as a multiple of the unpacked size.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "fakes/fake_model_server.hpp"
#include "median_ratio.hpp"
#include "process/process.hpp"
#include "runner/resource_lookup.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kParagraphs = 200;
constexpr int kPdfPages = 40;

fs::path g_docx;
fs::path g_pdf;
fs::path g_picture;
fs::path g_xlsx;
fs::path g_html;
// The one text of the XLSX and of the HTML file.
constexpr const char* kHostileText = "Hello world";
std::string g_text;      // the DOCX's paragraphs as one text, blank lines between them
std::string g_pdf_text;  // the PDF's headings and paragraphs the same way

// Makes the inputs with the libraries the jobs read them with; prints the PDF's text, its blocks
// with blank lines between them.
constexpr const char* kMakeInputs = R"(import sys, zipfile, docx, fitz
from PIL import Image, ImageDraw, ImageFont
document = docx.Document()
for i in range(int(sys.argv[3])):
    document.add_paragraph("Paragraph %d: the quick brown fox jumps over the lazy dog near the river bank." % (i + 1))
document.save(sys.argv[1])
picture = Image.new("RGB", (900, 220), "white")
font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 56)
ImageDraw.Draw(picture).text((30, 60), "Hello big world", fill="black", font=font)
picture.save(sys.argv[2])
pdf, blocks = fitz.open(), []
for n in range(1, int(sys.argv[5]) + 1):
    page = pdf.new_page()
    heading = "Chapter %d: the report of the month" % n
    first = ("The first paragraph of page %d tells of the weather by the sea and the boats in the harbour, "
             "over a few lines of plain text." % n)
    second = "The second paragraph follows with more words about the town, so that it wraps over two lines."
    page.insert_text((72, 90), heading, fontsize=18)
    page.insert_textbox(fitz.Rect(72, 110, 520, 200), first, fontsize=11)
    page.insert_textbox(fitz.Rect(72, 220, 520, 300), second, fontsize=11)
    blocks += [heading, first, second]
pdf.save(sys.argv[4])
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
with zipfile.ZipFile(sys.argv[6], "w", zipfile.ZIP_DEFLATED) as book:
    book.writestr("[Content_Types].xml", "<Types/>")
    book.writestr("xl/worksheets/sheet1.xml", '<worksheet %s><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>%s'
                  '</t></is></c></row></sheetData>%s</worksheet>' % (ns, sys.argv[8], "<is>" * 80000))
with open(sys.argv[7], "w") as page:
    page.write("<p>%s</p>%s" % (sys.argv[8], "<!--" * 40000))
sys.stdout.write("\n\n".join(blocks))
)";

// Runs a program to its end as the application runs its helpers; answers its standard output,
// or ends the benchmark with the reason.
bool run(benchmark::State& state, const std::string& program, std::vector<std::string> args,
         std::optional<std::string> input, std::string& out) {
    process::Command command;
    command.program = program;
    command.args = std::move(args);
    command.input = std::move(input);
    command.env = {{"PATH", runner::script_path_env()}};
    auto done = process::run(command);
    if (!done || !done->status.success()) {
        std::string reason = done ? done->err : done.error();
        state.SkipWithError((program + " failed: " + reason).c_str());
        return false;
    }
    out = std::move(done->out);
    return true;
}

// A job script on `input`; the file it writes is removed again, so every run writes afresh.
void time_job(benchmark::State& state, const char* script, const fs::path& input) {
    const std::string path = runner::ov_root() + "/scripts/" + script;
    for (auto _ : state) {
        std::string out;
        if (!run(state, runner::python(), {path, input.string(), "fr"}, std::nullopt, out)) break;
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        std::error_code ec;
        fs::remove(out.substr(out.rfind('\n') + 1), ec);
    }
}

void BM_DocumentJob(benchmark::State& state) { time_job(state, "translate_doc.py", g_docx); }

// One `ov translate` of `text` over and over.
void time_ov(benchmark::State& state, const std::string& text) {
    const std::string ov = (fs::read_symlink("/proc/self/exe").parent_path() / "ov").string();
    for (auto _ : state) {
        std::string out;
        if (!run(state, ov, {"translate", "--to", "fr", "-"}, text, out)) break;
    }
}

void BM_OvTranslate(benchmark::State& state) { time_ov(state, g_text); }

void BM_PdfJob(benchmark::State& state) { time_job(state, "translate_doc.py", g_pdf); }

void BM_OvTranslatePdfText(benchmark::State& state) { time_ov(state, g_pdf_text); }

void BM_XlsxJob(benchmark::State& state) { time_job(state, "translate_doc.py", g_xlsx); }

void BM_HtmlJob(benchmark::State& state) { time_job(state, "translate_doc.py", g_html); }

void BM_OvTranslateHostileText(benchmark::State& state) { time_ov(state, kHostileText); }

void BM_PictureJob(benchmark::State& state) { time_job(state, "translate_image.py", g_picture); }

void BM_Tesseract(benchmark::State& state) {
    for (auto _ : state) {
        std::string out;
        if (!run(state, "tesseract", {g_picture.string(), "stdout"}, std::nullopt, out)) break;
    }
}

// Writes an XLSX whose shared strings unpack to argv[2] MiB and a DOCX whose body unpacks to
// argv[4] MiB, "Hello world" in each string and paragraph.
constexpr const char* kMakeUnpacking = R"(import io, sys, zipfile, docx
ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
one = "<si><t>Hello world</t></si>"
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as book:
    book.writestr("[Content_Types].xml", "<Types/>")
    book.writestr("xl/worksheets/sheet1.xml", '<worksheet %s><sheetData/></worksheet>' % ns)
    book.writestr("xl/sharedStrings.xml", "<sst %s>%s</sst>" % (ns, one * (int(sys.argv[2]) * 2 ** 20 // len(one))))
plain = io.BytesIO()
d = docx.Document()
d.add_paragraph("Hello world")
d.save(plain)
one = "<w:p><w:r><w:t>Hello world</w:t></w:r></w:p>"
with zipfile.ZipFile(plain) as source, zipfile.ZipFile(sys.argv[3], "w", zipfile.ZIP_DEFLATED) as out:
    for info in source.infolist():
        data = source.read(info)
        if info.filename == "word/document.xml":
            data = data.replace(b"<w:body>", b"<w:body>" + one.encode() * (int(sys.argv[4]) * 2 ** 20 // len(one)), 1)
        out.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED)
)";

// Runs a job and prints its peak resident memory (the children's, as the kernel counts it).
constexpr const char* kPeakOfJob = R"(import os, resource, subprocess, sys
done = subprocess.run([sys.executable] + sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
lines = done.stdout.decode().splitlines()
if done.returncode != 0 or not lines:
    sys.exit((done.stderr.decode().strip().splitlines() or ["the job failed"])[-1])
os.unlink(lines[-1])
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
)";

constexpr int kXlsxUnpackedMiB = 64;
constexpr int kDocxUnpackedMiB = 32;

void print_peak_memory(const fs::path& dir) {
    const fs::path xlsx = dir / "docs/shared strings.xlsx";
    const fs::path docx = dir / "docs/paragraphs.docx";
    process::Command make;
    make.program = runner::python();
    make.args = {"-c", kMakeUnpacking, xlsx.string(), std::to_string(kXlsxUnpackedMiB), docx.string(),
                 std::to_string(kDocxUnpackedMiB)};
    auto made = process::run(make);
    if (!made || !made->status.success()) {
        std::fprintf(stderr, "bench: cannot make the unpacking files: %s\n", made ? made->err.c_str() : made.error().c_str());
        return;
    }
    const std::string script = runner::ov_root() + "/scripts/translate_doc.py";
    for (const auto& [path, unpacked, what] : {std::tuple{xlsx, kXlsxUnpackedMiB, "XLSX shared strings"},
                                                std::tuple{docx, kDocxUnpackedMiB, "DOCX paragraphs"}}) {
        process::Command job;
        job.program = runner::python();
        job.args = {"-c", kPeakOfJob, script, path.string(), "fr"};
        job.env = {{"PATH", runner::script_path_env()}};
        auto done = process::run(job);
        if (!done || !done->status.success()) {
            std::printf("peak memory, %s: %s\n", what, done ? done->err.c_str() : done.error().c_str());
            continue;
        }
        const double peak_mib = std::stod(done->out) / 1024.0;
        std::printf("peak memory, translate_doc.py on %s (%.0f KB zipped, %d MiB unpacked): %.0f MiB, %.1fx the unpacked size\n",
                    what, static_cast<double>(fs::file_size(path)) / 1024.0, unpacked, peak_mib, peak_mib / unpacked);
    }
}

// Answers every chat request at once with its own text, so each batch splits back into its
// paragraphs as a real model's answer would.
fakes::Reply echo(const fakes::RecordedRequest& request) {
    return fakes::translation(fakes::text_to_translate(request));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);

    std::string pattern = (fs::temp_directory_path() / "orvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path dir = pattern;
    g_docx = dir / "docs/report.docx";
    g_picture = dir / "docs/sign.png";
    g_pdf = dir / "docs/monthly report.pdf";
    g_xlsx = dir / "docs/inline strings.xlsx";
    g_html = dir / "docs/comments.html";
    fs::create_directories(dir / "docs");

    // The helpers translate through `ov` with this HOME's configuration: the fake server only.
    fakes::FakeModelServer server;
    server.on("/v1/chat/completions", echo);
    server.set_recording(false);
    fs::create_directories(dir / "home/.config/orvane");
    std::ofstream(dir / "home/.config/orvane/config.toml")
        << "base_url = \"" << server.base_url() << "\"\napi_key = \"k\"\nmodel = \"bench\"\n\n"
        << "[targets]\nfr = \"French\"\n\n[ane]\nenabled = false\n";
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::unsetenv("OV_CONFIG");

    process::Command make;
    make.program = runner::python();
    make.args = {"-c", kMakeInputs, g_docx.string(), g_picture.string(), std::to_string(kParagraphs), g_pdf.string(),
                 std::to_string(kPdfPages), g_xlsx.string(), g_html.string(), kHostileText};
    auto made = process::run(make);
    if (!made || !made->status.success()) {
        std::fprintf(stderr, "bench: cannot make the inputs: %s\n", made ? made->err.c_str() : made.error().c_str());
        return 1;
    }
    g_pdf_text = made->out;
    for (int i = 0; i < kParagraphs; ++i) {
        if (i > 0) g_text += "\n\n";
        g_text += "Paragraph " + std::to_string(i + 1) +
                  ": the quick brown fox jumps over the lazy dog near the river bank.";
    }

    bench_support::print_median_ratios({
        {{"BM_DocumentJob", "translate_doc.py (200-paragraph DOCX)", BM_DocumentJob},
         {"BM_OvTranslate", "ov translate of the same text", BM_OvTranslate}},
        {{"BM_PdfJob", "translate_doc.py (40-page PDF)", BM_PdfJob},
         {"BM_OvTranslatePdfText", "ov translate of the same text", BM_OvTranslatePdfText}},
        {{"BM_XlsxJob", "translate_doc.py (XLSX of 80,000 unclosed inline strings)", BM_XlsxJob},
         {"BM_OvTranslateHostileText", "ov translate of the same text", BM_OvTranslateHostileText}},
        {{"BM_HtmlJob", "translate_doc.py (HTML of 40,000 unclosed comments)", BM_HtmlJob},
         {"BM_OvTranslateHostileText", "ov translate of the same text", BM_OvTranslateHostileText}},
        {{"BM_PictureJob", "translate_image.py (one picture)", BM_PictureJob},
         {"BM_Tesseract", "tesseract alone", BM_Tesseract}},
    });

    print_peak_memory(dir);

    std::error_code ec;
    fs::remove_all(dir, ec);
    benchmark::Shutdown();
    return 0;
}
