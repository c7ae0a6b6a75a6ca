"""Tests of the document job, with a stand-in `ov` first on PATH that upper-cases its input:
fixtures of every family made here, read back with the same libraries."""

import hashlib
import http.server
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "scripts"))
SCRIPT = os.path.join(SCRIPTS, "translate_doc.py")

FAKE_OV = """#!/usr/bin/python3
import os, sys
if os.environ.get("FAKE_OV_FAIL"):
    sys.stderr.write("ov: " + os.environ["FAKE_OV_FAIL"] + "\\n")
    sys.exit(1)
sys.stdout.write(sys.stdin.read().upper() + "\\n")
"""

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
# The built `ov`: CTest names its folder; a run by hand finds it in the checkout's build.
BIN_DIR = os.environ.get("ORVANE_TEST_BIN_DIR") or os.path.normpath(os.path.join(HERE, "..", "..", "build", "bin"))
# Text the fake model server refuses to translate, answering as an overloaded server does.
REFUSED = "Untranslatable"


def picture_of_words(words, size=(900, 220), font_size=56):
    from PIL import Image, ImageDraw, ImageFont
    image = Image.new("RGB", size, "white")
    ImageDraw.Draw(image).text((30, 60), words, fill="black", font=ImageFont.truetype(FONT, font_size))
    return image


class Job(unittest.TestCase):
    """A temporary folder with the stand-in `ov`; runs the job script there."""

    script = SCRIPT
    stand_in_ov = FAKE_OV

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvane-doc-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        tools = os.path.join(self.dir, "tools")
        os.mkdir(tools)
        with open(os.path.join(tools, "ov"), "w") as f:
            f.write(self.stand_in_ov)
        os.chmod(os.path.join(tools, "ov"), 0o755)
        self.env = dict(os.environ, PATH=tools + ":" + os.environ.get("PATH", ""))
        self.env.pop("FAKE_OV_FAIL", None)
        self.work = os.path.join(self.dir, "docs")
        os.mkdir(self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def run_job(self, *args, env=None):
        done = subprocess.run([sys.executable, "-B", self.script] + list(args), capture_output=True,
                              env=dict(self.env, **(env or {})), timeout=300)
        err = [l for l in done.stderr.decode().splitlines() if l.strip()]
        out = [l for l in done.stdout.decode().splitlines() if l.strip()]
        return done.returncode, out, err

    def translated(self, source, target="fr", *extra):
        """Runs the job on `source` and answers the output path, checking the protocol."""
        before = digest(source)
        status, out, err = self.run_job(source, target, *extra)
        self.assertEqual(status, 0, err)
        self.assertEqual(digest(source), before, "the input is left as it was")
        self.assertTrue(os.path.isabs(out[-1]))
        self.assertTrue(os.path.isfile(out[-1]))
        self.assertEqual(sum("VL context" in l for l in err), 1, err)
        self.err = err
        return out[-1]

    def package(self, name, parts):
        source = self.path(name)
        with zipfile.ZipFile(source, "w", zipfile.ZIP_DEFLATED) as z:
            for part, data in parts.items():
                z.writestr(part, data)
        return source

    def assert_only_text_changed(self, source, out, changed):
        with zipfile.ZipFile(source) as a, zipfile.ZipFile(out) as b:
            self.assertEqual(a.namelist(), b.namelist())
            for name in a.namelist():
                if name in changed:
                    self.assertEqual(b.read(name).decode(), changed[name], name)
                else:
                    self.assertEqual(a.read(name), b.read(name), name)

    def assert_fails(self, args, reason, env=None):
        names = set(os.listdir(self.work))
        status, out, err = self.run_job(*args, env=env)
        self.assertEqual(status, 1)
        self.assertEqual(out, [])
        self.assertEqual(err[-1], reason)
        self.assertEqual(set(os.listdir(self.work)), names, "no file written")
        return err


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def write(path, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(path, "wb") as f:
        f.write(data)
    return path


class PdfTest(Job):
    def make_pdf(self):
        import fitz
        doc = fitz.open()
        page = doc.new_page()
        page.insert_text((72, 100), "Good morning to all", fontsize=14)
        page.insert_text((72, 300), "The weather is fine", fontsize=14)
        scanned = doc.new_page()
        png = io.BytesIO()
        picture_of_words("Hello big world").save(png, "PNG")
        scanned.insert_image(fitz.Rect(50, 100, 550, 222), stream=png.getvalue())
        path = self.path("two pages.pdf")
        doc.save(path)
        return path

    def test_text_and_scanned_pages_are_translated(self):
        import fitz
        out = self.translated(self.make_pdf())
        self.assertEqual(out, self.path("two pages.fr.pdf"))
        self.assertIn("page 1/2: 2 blocks", self.err)
        self.assertTrue(any(l.startswith("page 2/2 (scanned):") for l in self.err), self.err)
        doc = fitz.open(out)
        first = doc[0].get_text()
        self.assertIn("GOOD MORNING TO ALL", first)
        self.assertNotIn("Good morning", first)
        self.assertIn("HELLO BIG WORLD", doc[1].get_text())
        self.assertEqual(len(doc[1].get_images()), 1, "the picture stays under the text")

    def test_without_vl_the_scanned_page_stays_as_it_was(self):
        import fitz
        out = self.translated(self.make_pdf(), "fr", "--no-vl")
        self.assertIn("page 2/2 (scanned): 0 blocks", self.err)
        doc = fitz.open(out)
        self.assertEqual(doc[1].get_text().strip(), "")
        self.assertIn("GOOD MORNING", doc[0].get_text())

    def test_an_existing_output_gets_the_next_free_name(self):
        source = self.make_pdf()
        write(self.path("two pages.fr.pdf"), b"keep me")
        out = self.translated(source)
        self.assertEqual(out, self.path("two pages.fr-2.pdf"))
        with open(self.path("two pages.fr.pdf"), "rb") as f:
            self.assertEqual(f.read(), b"keep me")

    def test_broken_and_locked_pdfs_are_refused(self):
        import fitz
        status, _, err = self.run_job(write(self.path("broken.pdf"), b"%PDF-1.4 nonsense"), "fr")
        self.assertEqual(status, 1)
        self.assertTrue(err[-1].startswith("cannot read the PDF: "), err)
        doc = fitz.open()
        doc.new_page().insert_text((72, 72), "Secret text")
        locked = self.path("locked.pdf")
        doc.save(locked, encryption=fitz.PDF_ENCRYPT_AES_256, user_pw="pw", owner_pw="pw")
        self.assert_fails([locked, "fr"], "the PDF is password-protected")
        blank = fitz.open()
        blank.new_page()
        blank.save(self.path("blank.pdf"))
        self.assert_fails([self.path("blank.pdf"), "fr"], "no text found in the document")


class ModelServer(http.server.ThreadingHTTPServer):
    """An OpenAI-compatible server on a free loopback port that translates into capitals and
    answers 503 for any text holding REFUSED."""

    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), ModelHandler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    @property
    def base_url(self):
        return "http://127.0.0.1:%d/v1" % self.server_address[1]


class ModelHandler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, value):
        body = json.dumps(value).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.answer(200, {"data": [{"id": "m"}]})

    def do_POST(self):
        request = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
        prompt = request["messages"][-1]["content"]
        text = prompt.split("Text to translate:\n", 1)[1]
        if REFUSED in text:
            self.answer(503, {"error": "the model is overloaded"})
            return
        content = json.dumps({"src": "en", "text": text.upper()})
        self.answer(200, {"choices": [{"message": {"role": "assistant", "content": content}}]})


class ModelServerJob(Job):
    """The job as the application runs it: the built `ov` on PATH, configured for a fake model
    server of the test's own."""

    def setUp(self):
        super().setUp()
        ov = os.path.join(BIN_DIR, "ov")
        self.assertTrue(os.access(ov, os.X_OK), "the built ov is needed: %s" % ov)
        self.server = ModelServer()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)
        home = os.path.join(self.dir, "home")
        os.makedirs(os.path.join(home, ".config", "orvane"))
        with open(os.path.join(home, ".config", "orvane", "config.toml"), "w") as f:
            f.write('base_url = "%s"\napi_key = "k"\nmodel = "m"\n\n[targets]\nfr = "French"\n\n[ane]\nenabled = false\n'
                    % self.server.base_url)
        self.env = dict(self.env, PATH=BIN_DIR + ":" + os.environ.get("PATH", ""), HOME=home)
        self.env.pop("OV_CONFIG", None)


PARAGRAPHS = ("The first paragraph of page %d tells of the weather by the sea, over a few lines of plain "
              "report text that wraps in its box.",
              "The second paragraph follows with more words, so that it also runs over two lines.")


def pdf_with_pymupdf(path, pages, blank=()):
    """A heading and two paragraphs on each page (none on the page numbers in `blank`)."""
    import fitz
    doc = fitz.open()
    for number in range(1, pages + 1):
        page = doc.new_page()
        if number in blank:
            continue
        page.insert_text((72, 90), "Chapter %d: The heading" % number, fontsize=18)
        page.insert_textbox(fitz.Rect(72, 110, 520, 200), PARAGRAPHS[0] % number, fontsize=11)
        page.insert_textbox(fitz.Rect(72, 220, 520, 300), PARAGRAPHS[1], fontsize=11)
    doc.save(path)
    return path


def pdf_with_ghostscript(path, pages):
    """The same made by ps2pdf from PostScript, with the fonts and layout Ghostscript writes."""
    lines = ["%!PS-Adobe-3.0", "%%%%Pages: %d" % pages, "%%EndComments"]
    for number in range(1, pages + 1):
        lines += ["%%%%Page: %d %d" % (number, number),
                  "/Helvetica-Bold findfont 18 scalefont setfont 72 720 moveto (Chapter %d: The heading) show" % number,
                  "/Helvetica findfont 11 scalefont setfont",
                  "72 690 moveto (The first paragraph of page %d tells of the weather by the sea,) show" % number,
                  "72 676 moveto (over a few lines of plain report text.) show",
                  "72 640 moveto (The second paragraph follows with more words,) show",
                  "72 626 moveto (so that it also runs over two lines.) show",
                  "showpage"]
    source = path + ".ps"
    with open(source, "w") as f:
        f.write("\n".join(lines + ["%%EOF", ""]))
    subprocess.run(["ps2pdf", source, path], check=True, capture_output=True, timeout=120)
    os.unlink(source)
    return path


class LongPdfTest(ModelServerJob):
    def assert_every_page_translated(self, source, pages, blank=()):
        import fitz
        out = self.translated(source)
        self.assertEqual([l for l in self.err if l.startswith("page ")][-1].split(":")[0], "page %d/%d" % (pages, pages))
        doc = fitz.open(out)
        self.assertEqual(doc.page_count, pages)
        for number, page in enumerate(doc, start=1):
            text = " ".join(page.get_text().split())
            if number in blank:
                self.assertEqual(text, "", number)
                continue
            self.assertIn("CHAPTER %d: THE HEADING" % number, text)
            self.assertIn("THE FIRST PARAGRAPH OF PAGE %d TELLS OF THE WEATHER" % number, text)
            self.assertIn("THE SECOND PARAGRAPH FOLLOWS", text)
            self.assertNotIn("weather", text, "the original text is gone from page %d" % number)
        # The translations' font is embedded once and every page refers to that one copy.
        ours = {font[0] for number in range(pages) for font in doc.get_page_fonts(number) if font[4] == "ovfont"}
        self.assertEqual(len(ours), 1, ours)
        self.assertLessEqual(os.path.getsize(out), 3 * os.path.getsize(source) + os.path.getsize(FONT))
        return out

    def test_pdfs_of_every_length_are_translated_page_by_page(self):
        for pages in (1, 2, 4, 40):
            with self.subTest(pages=pages):
                self.assert_every_page_translated(pdf_with_pymupdf(self.path("report %d.pdf" % pages), pages), pages)

    def test_a_pdf_written_by_ghostscript(self):
        self.assert_every_page_translated(pdf_with_ghostscript(self.path("printed.pdf"), 6), 6)

    def test_a_page_without_text_stays_blank(self):
        self.assert_every_page_translated(pdf_with_pymupdf(self.path("gap.pdf"), 3, blank=(2,)), 3, blank=(2,))
        self.assertIn("page 2/3 (scanned): 0 blocks", self.err)

    def test_a_failing_job_ends_with_its_own_reason(self):
        import fitz
        source = pdf_with_pymupdf(self.path("refused.pdf"), 4)
        doc = fitz.open(source)
        doc[2].insert_text((72, 400), REFUSED + " words", fontsize=11)
        doc.saveIncr()
        doc.close()
        names = set(os.listdir(self.work))
        status, out, err = self.run_job(source, "fr")
        self.assertEqual(status, 1)
        self.assertEqual(out, [])
        self.assertIn("page 2/4: 3 blocks", err)
        self.assertEqual(err[-1], 'Nimbo returned an unexpected response: HTTP 503 Service Unavailable: '
                                  '{"error": "the model is overloaded"}')
        self.assertEqual(set(os.listdir(self.work)), names, "no file written")


class OfficeTest(Job):
    def test_docx_body_table_and_header(self):
        import docx
        document = docx.Document()
        p = document.add_paragraph()
        first = p.add_run("Hello ")
        first.bold = True
        p.add_run("there")
        table = document.add_table(rows=1, cols=2)
        table.cell(0, 0).text = "In a cell"
        table.cell(0, 1).text = "42"
        document.sections[0].header.paragraphs[0].text = "Page header"
        source = self.path("letter.docx")
        document.save(source)

        out = docx.Document(self.translated(source, "de"))
        self.assertEqual(out.paragraphs[0].text, "HELLO THERE")
        self.assertTrue(out.paragraphs[0].runs[0].bold)
        self.assertEqual(out.tables[0].cell(0, 0).text, "IN A CELL")
        self.assertEqual(out.tables[0].cell(0, 1).text, "42")
        self.assertEqual(out.sections[0].header.paragraphs[0].text, "PAGE HEADER")

    def test_docx_text_around_an_entity_reference_is_kept(self):
        # The reference stays unexpanded; the words after it in the same run are translated,
        # and the written part is well-formed without the declaration.
        import docx
        document = docx.Document()
        document.add_paragraph("Hello world")
        document.add_paragraph("42 and more")
        plain = self.path("plain.docx")
        document.save(plain)
        with zipfile.ZipFile(plain) as z:
            parts = {name: z.read(name) for name in z.namelist()}
        body = parts["word/document.xml"].decode()
        body = body.replace("?>", '?><!DOCTYPE w:document [<!ENTITY e "EXPANDED">]>', 1)
        body = body.replace("<w:t>Hello world</w:t>", "<w:t>Hello&e; world</w:t>")
        body = body.replace("<w:t>42 and more</w:t>", "<w:t>42&e;</w:t>")
        parts["word/document.xml"] = body
        out = docx.Document(self.translated(self.package("entity.docx", parts)))
        self.assertEqual([p.text for p in out.paragraphs], ["HELLO WORLD", "42"])

    def test_docx_pictures_and_fields_of_a_translated_paragraph_are_kept(self):
        import docx
        from docx.oxml import parse_xml
        from docx.shared import Inches
        png = io.BytesIO()
        picture_of_words("Sign", (60, 30), 12).save(png, "PNG")
        document = docx.Document()
        p = document.add_paragraph()
        p.add_run("See the sign ").bold = True
        p.add_run().add_picture(io.BytesIO(png.getvalue()), width=Inches(0.5))
        p.add_run("on the left.")
        field = document.add_paragraph()
        field.add_run()._r.append(parse_xml('<w:fldChar %s w:fldCharType="begin"/>' % WORD_NS))
        field.add_run()._r.append(parse_xml('<w:instrText %s>PAGE</w:instrText>' % WORD_NS))
        field.add_run()._r.append(parse_xml('<w:fldChar %s w:fldCharType="end"/>' % WORD_NS))
        field.add_run("is the page")
        source = self.path("sign.docx")
        document.save(source)

        out = self.translated(source)
        with zipfile.ZipFile(source) as a, zipfile.ZipFile(out) as b:
            self.assertEqual(a.namelist(), b.namelist())
            for name in a.namelist():
                if name != "word/document.xml":
                    self.assertEqual(a.read(name), b.read(name), name)
        read = docx.Document(out)
        p, field = read.paragraphs
        self.assertEqual(p.text, "SEE THE SIGN ON THE LEFT.")
        self.assertTrue(p.runs[0].bold)
        self.assertEqual(len(p.runs[1]._r.xpath("w:drawing")), 1)
        # The field's instructions and result are left as they were.
        self.assertEqual([len(run._r.xpath("w:fldChar")) for run in field.runs], [1, 0, 1, 0])
        self.assertEqual([run.text for run in field.runs], ["", "", "", "IS THE PAGE"])
        self.assertEqual(field.runs[1]._r.xpath("string(w:instrText)"), "PAGE")

    def test_docx_paragraphs_are_rewritten_in_place(self):
        # (what, body, the body written)
        cases = [
            ("runs of several styles",
             '<w:p><w:pPr/><w:r><w:rPr><w:b/></w:rPr><w:t>Hello </w:t></w:r><w:r><w:t>world</w:t></w:r></w:p>',
             '<w:p><w:pPr/><w:r><w:rPr><w:b/></w:rPr><w:t>HELLO WORLD</w:t></w:r><w:r></w:r></w:p>'),
            ("a first run without text",
             '<w:p><w:r><w:drawing>D</w:drawing></w:r><w:r/><w:r><w:t>Caption</w:t></w:r></w:p>',
             '<w:p><w:r><w:drawing>D</w:drawing></w:r><w:r/><w:r><w:t>CAPTION</w:t></w:r></w:p>'),
            ("tabs, breaks and blanks at the ends",
             '<w:p><w:r><w:t>Name</w:t><w:tab/><w:t xml:space="preserve">first </w:t><w:br/><w:cr/>'
             '<w:t>line</w:t></w:r></w:p>',
             '<w:p><w:r><w:t>NAME</w:t><w:tab/><w:t xml:space="preserve">FIRST </w:t><w:br/><w:br/>'
             '<w:t>LINE</w:t></w:r></w:p>'),
            ("references and CDATA",
             '<w:p><w:r><w:t>Fish &amp; chips &lt;b&gt; &#x41;<![CDATA[ <i>]]></w:t></w:r></w:p>',
             '<w:p><w:r><w:t>FISH &amp; CHIPS &lt;B&gt; A &lt;I&gt;</w:t></w:r></w:p>'),
            ("a link's runs are not the paragraph's",
             '<w:p><w:r><w:t>Go to</w:t></w:r><w:hyperlink r:id="rId9"><w:r><w:t>the site</w:t></w:r></w:hyperlink></w:p>'
             '<w:p><w:hyperlink><w:r><w:t>Only a link</w:t></w:r></w:hyperlink></w:p>',
             '<w:p><w:r><w:t>GO TO</w:t></w:r><w:hyperlink r:id="rId9"><w:r><w:t>the site</w:t></w:r></w:hyperlink></w:p>'
             '<w:p><w:hyperlink><w:r><w:t>Only a link</w:t></w:r></w:hyperlink></w:p>'),
            ("a text box in a run stays as it is",
             '<w:p><w:r><w:t>Body</w:t><w:pict><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p></w:txbxContent>'
             '</w:pict></w:r></w:p>',
             '<w:p><w:r><w:t>BODY</w:t><w:pict><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p></w:txbxContent>'
             '</w:pict></w:r></w:p>'),
            ("a vertically merged cell is read once, a nested table's cells too",
             '<w:tbl><w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>Top</w:t></w:r></w:p></w:tc>'
             '<w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:t>Inner</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc></w:tr>'
             '<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p><w:r><w:t>Hidden</w:t></w:r></w:p></w:tc>'
             '<w:tc><w:p><w:r><w:t>Right</w:t></w:r></w:p></w:tc></w:tr></w:tbl>',
             '<w:tbl><w:tr><w:tc><w:tcPr><w:vMerge w:val="restart"/></w:tcPr><w:p><w:r><w:t>TOP</w:t></w:r></w:p></w:tc>'
             '<w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:t>INNER</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:tc></w:tr>'
             '<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p><w:r><w:t>Hidden</w:t></w:r></w:p></w:tc>'
             '<w:tc><w:p><w:r><w:t>RIGHT</w:t></w:r></w:p></w:tc></w:tr></w:tbl>'),
            ("paragraphs without letters or runs",
             '<w:p/><w:p><w:pPr/></w:p><w:p><w:r><w:t>42</w:t></w:r></w:p><w:p><w:r><w:t>Words</w:t></w:r></w:p>',
             '<w:p/><w:p><w:pPr/></w:p><w:p><w:r><w:t>42</w:t></w:r></w:p><w:p><w:r><w:t>WORDS</w:t></w:r></w:p>'),
        ]
        for what, body, written in cases:
            with self.subTest(what):
                source = self.package("case.docx", docx_with(body))
                self.assert_only_text_changed(source, self.translated(source), {
                    "word/document.xml": docx_with(written)["word/document.xml"]})

    def test_a_broken_docx_is_refused(self):
        cases = [
            (docx_with("<w:p><w:r><w:t>Hello</w:r></w:p>"),
             "cannot read the document: word/document.xml: mismatched tag: line 2, column 191"),
            (dict(docx_with("<w:p><w:r><w:t>Hello</w:t></w:r></w:p>"), **{"_rels/.rels": "<Relationships/>"}),
             "cannot read the document: it holds no main document"),
        ]
        for parts, reason in cases:
            with self.subTest(reason):
                self.assert_fails([self.package("broken.docx", parts), "fr"], reason)

    def test_pptx_slide_runs_change_and_nothing_else(self):
        slide = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                 '<p:sld xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
                 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
                 'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
                 'xmlns:p14="http://schemas.microsoft.com/office/powerpoint/2010/main" mc:Ignorable="p14">'
                 '<p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:rPr lang="en-US"/><a:t>Fish &amp; chips</a:t></a:r>'
                 '<a:r><a:t xml:space="preserve"> 2024 </a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>')
        parts = {"[Content_Types].xml": "<Types/>", "ppt/slides/slide1.xml": slide,
                 "ppt/presentation.xml": "<p:presentation>Title kept</p:presentation>"}
        source = self.package("deck.pptx", parts)
        out = self.translated(source)
        self.assert_only_text_changed(source, out, {
            "ppt/slides/slide1.xml": slide.replace("Fish &amp; chips", "FISH &amp; CHIPS")})

    def test_xlsx_shared_and_inline_strings_change_and_nothing_else(self):
        ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
        shared = ('<sst %s xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
                  'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" mc:Ignorable="x14ac">'
                  '<si><t>Apples</t></si><si><r><t>Pears</t></r></si></sst>' % ns)
        sheet = ('<worksheet %s><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c>'
                 '<c r="B1" t="inlineStr"><is><t>Plums</t></is></c><c r="C1"><f>SUM(t)</f><v>3</v></c>'
                 '</row></sheetData></worksheet>' % ns)
        parts = {"[Content_Types].xml": "<Types/>", "xl/sharedStrings.xml": shared,
                 "xl/worksheets/sheet1.xml": sheet, "xl/styles.xml": "<styleSheet>Bold</styleSheet>"}
        source = self.package("book.xlsx", parts)
        out = self.translated(source)
        self.assert_only_text_changed(source, out, {
            "xl/sharedStrings.xml": shared.replace("Apples", "APPLES").replace("Pears", "PEARS"),
            "xl/worksheets/sheet1.xml": sheet.replace("Plums", "PLUMS")})

    def test_an_office_file_unpacking_past_the_limit_is_refused(self):
        source = self.path("huge.xlsx")
        with zipfile.ZipFile(source, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("xl/sharedStrings.xml", "<sst/>")
            with z.open("xl/padding.bin", "w", force_zip64=True) as part:
                block = b"\0" * (1 << 20)
                for _ in range(257):
                    part.write(block)
        self.assert_fails([source, "fr"], "the file is too large to translate")


class TextTest(Job):
    def test_each_batch_that_comes_back_is_a_progress_line(self):
        # Paragraphs too long to share a batch: one `ov` call each, four at a time.
        paragraphs = ["Paragraph %d %s" % (n, "words " * 300) for n in range(1, 11)]
        source = write(self.path("long.txt"), "\n\n".join(paragraphs))
        with open(self.translated(source)) as f:
            self.assertEqual(f.read(), "\n\n".join(p.upper() for p in paragraphs))
        read = self.err.index("VL context: 10 texts read")
        self.assertEqual(self.err[read + 1:], ["translated %d/10 batches" % n for n in range(1, 11)])

    def test_subtitles_keep_numbers_and_times(self):
        source = write(self.path("film.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello there\n\n"
                                              "2\n00:00:03,000 --> 00:00:04,500\nSee you\nsoon\n")
        with open(self.translated(source)) as f:
            self.assertEqual(f.read(), "1\n00:00:01,000 --> 00:00:02,000\nHELLO THERE\n\n"
                                       "2\n00:00:03,000 --> 00:00:04,500\nSEE YOU\nSOON\n")

    def test_html_text_nodes_only(self):
        page = ("<!DOCTYPE html><html><head><title>A title</title><style>p{color:red}</style></head>"
                "<body><p class=\"x\">Fish &amp; chips <b>today</b></p><script>var a = 'no';</script>"
                "<pre>keep this</pre></body></html>")
        source = write(self.path("page.html"), page)
        with open(self.translated(source)) as f:
            self.assertEqual(f.read(), page.replace("A title", "A TITLE").replace("Fish &amp; chips", "FISH &amp; CHIPS")
                             .replace("today", "TODAY"))

    def test_csv_cells(self):
        source = write(self.path("prices.csv"), 'item,price\r\n"apple, red",3\r\npear,4\r\n')
        with open(self.translated(source), newline="") as f:
            self.assertEqual(f.read(), 'ITEM,PRICE\r\n"APPLE, RED",3\r\nPEAR,4\r\n')

    def test_markdown_keeps_marks_and_fenced_code(self):
        source = write(self.path("notes.md"), "# Title\n\n- one item\n\n```\ncode here\n```\n")
        with open(self.translated(source)) as f:
            self.assertEqual(f.read(), "# TITLE\n\n- ONE ITEM\n\n```\ncode here\n```\n")


SHEET_NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
WORD_NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def docx_with(body):
    """The parts of a DOCX whose body is `body`."""
    return {
        "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
                               'relationships+xml"/><Override PartName="/word/document.xml" ContentType="application/'
                               'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
        "_rels/.rels": '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                       '<Relationship Id="rId1" Target="word/document.xml" Type="http://schemas.openxmlformats.org/'
                       'officeDocument/2006/relationships/officeDocument"/></Relationships>',
        "word/document.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<w:document %s xmlns:r='
                             '"http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body>%s'
                             '<w:sectPr/></w:body></w:document>' % (WORD_NS, body),
    }


def sheet_with(rest):
    """A worksheet of one inline string, "Hello world", followed by `rest`."""
    return ('<worksheet %s><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Hello world</t></is></c></row>'
            '</sheetData>%s</worksheet>' % (SHEET_NS, rest))


def shared_strings_with(rest):
    return '<sst %s><si><t>Hello world</t></si>%s</sst>' % (SHEET_NS, rest)


# Inputs that took time growing with the square of n, each with one text to translate:
# (what, file name, contents for n, n). Each n is large enough for the square to show.
HOSTILE = [
    ("HTML of unclosed comments", "page.html", lambda n: "<p>Hello world</p>" + "<!--" * n, 5000),
    ("HTML of unclosed tags", "page.html", lambda n: "<p>Hello world</p>" + "<a " * n, 20000),
    ("HTML tag made of blanks", "page.html", lambda n: "<p>Hello world</p><" + " " * n + ">", 8000),
    ("Markdown line with a run of spaces", "notes.md", lambda n: "Hello" + " " * n + "world\n", 20000),
    ("worksheet of unclosed inline strings", "book.xlsx",
     lambda n: {"xl/worksheets/sheet1.xml": sheet_with("<is>" * n)}, 5000),
    ("shared strings of unclosed text elements", "book.xlsx",
     lambda n: {"xl/sharedStrings.xml": shared_strings_with("<t " * n)}, 5000),
    ("DOCX paragraph of many runs", "letter.docx",
     lambda n: docx_with("<w:p>%s</w:p>" % ("<w:r><w:t>Hello</w:t><w:tab/></w:r>" * n)), 20000),
    ("DOCX tables nested in cells", "letter.docx",
     lambda n: docx_with("<w:tbl><w:tr><w:tc>" * n + "<w:p><w:r><w:t>Hello</w:t></w:r></w:p>"
                         + "</w:tc></w:tr></w:tbl>" * n), 20000),
]


class HostileInputTest(Job):
    """Files built to make a reader go back over the same text again and again."""

    def make(self, name, contents):
        if isinstance(contents, dict):
            return self.package(name, dict({"[Content_Types].xml": "<Types/>"}, **contents))
        return write(self.path(name), contents)

    def test_reading_time_grows_in_step_with_the_input(self):
        # The job runs in this process, `ov` replaced by upper-casing, so that only the reading
        # and writing are timed: the best of three runs at n and at 4n.
        sys.path.insert(0, SCRIPTS)
        import ov_jobs
        import translate_doc
        patches = {"translate_all": lambda texts, target: {t: t.upper() for t in texts}, "progress": lambda line: None}
        for name, value in patches.items():
            self.addCleanup(setattr, ov_jobs, name, getattr(ov_jobs, name))
            setattr(ov_jobs, name, value)

        def seconds(source):
            best = None
            for _ in range(3):
                start = time.perf_counter()
                os.unlink(translate_doc.translate(source, "fr", True))
                best = min(best or 1e9, time.perf_counter() - start)
            return best

        for what, name, contents, n in HOSTILE:
            with self.subTest(what):
                small = seconds(self.make("small " + name, contents(n)))
                large = seconds(self.make("large " + name, contents(4 * n)))
                # In step: about 4; with the square of the input: about 16.
                self.assertLess(large / small, 8, "%.3f s at n, %.3f s at 4n" % (small, large))

    def test_large_hostile_files_are_translated_whole(self):
        cases = [
            ("page.html", "<p>Hello world</p>" + "<!--" * 80000),  # 320 KB
            ("notes.md", "Hello" + " " * 80000 + "world\n"),
        ]
        for name, contents in cases:
            with self.subTest(name):
                with open(self.translated(write(self.path(name), contents)), encoding="utf-8") as f:
                    self.assertEqual(f.read(), contents.replace("Hello", "HELLO").replace("world", "WORLD"))
        # An XLSX of a few hundred bytes.
        sheet = sheet_with("<is>" * 80000)
        source = self.make("book.xlsx", {"xl/worksheets/sheet1.xml": sheet})
        self.assertLess(os.path.getsize(source), 1000)
        self.assert_only_text_changed(source, self.translated(source), {
            "xl/worksheets/sheet1.xml": sheet.replace("Hello world", "HELLO WORLD")})


    def test_character_references_of_thousands_of_digits_read_as_replacement_characters(self):
        digits = "9" * 5000
        page = write(self.path("refs.html"), "<p>Hello &#%s; world &#x%s; &#%s65;</p>" % (digits, digits, "0" * 5000))
        with open(self.translated(page), encoding="utf-8") as f:
            self.assertEqual(f.read(), "<p>HELLO \ufffd WORLD \ufffd A</p>")


# Stands in for `tesseract` first on PATH: notes the size of each picture it is given, then
# runs the real one.
TESSERACT_SPY = """#!/usr/bin/python3
import os, struct, sys
for arg in sys.argv[1:]:
    if arg.endswith(".png"):
        with open(arg, "rb") as f:
            width, height = struct.unpack(">II", f.read(24)[16:24])
        with open(os.environ["SCAN_LOG"], "a") as log:
            log.write("%%d %%d\\n" %% (width, height))
os.execv(%r, ["tesseract"] + sys.argv[1:])
"""


class HugePageTest(Job):
    def setUp(self):
        super().setUp()
        tesseract = shutil.which("tesseract")
        self.assertIsNotNone(tesseract)
        spy = os.path.join(self.dir, "tools", "tesseract")
        with open(spy, "w") as f:
            f.write(TESSERACT_SPY % tesseract)
        os.chmod(spy, 0o755)
        self.log = os.path.join(self.dir, "scans.log")
        self.env["SCAN_LOG"] = self.log

    def huge_page(self, name, side, words=None):
        """One page of `side` points square without a text layer, the words (if any) in a
        picture across the middle."""
        import fitz
        doc = fitz.open()
        page = doc.new_page(width=side, height=side)
        if words:
            png = io.BytesIO()
            picture_of_words(words).save(png, "PNG")
            page.insert_image(self.words_box(side), stream=png.getvalue())
        doc.save(self.path(name), garbage=4, deflate=True)
        return self.path(name)

    @staticmethod
    def words_box(side):
        import fitz
        return fitz.Rect(side * 0.1, side * 0.4, side * 0.9, side * 0.4 + side * 0.8 * 220 / 900)

    def scanned_pixels(self):
        with open(self.log) as f:
            return [int(w) * int(h) for w, h in (line.split() for line in f)]

    def test_pages_without_text_are_rendered_within_the_bound(self):
        for side in (3000, 14400):
            with self.subTest(side=side):
                source = self.huge_page("blank %d.pdf" % side, side)
                err = self.assert_fails([source, "fr"], "no text found in the document")
                self.assertIn("no text on page 1", err)
                self.assertTrue(all(pixels <= 40_000_000 for pixels in self.scanned_pixels()), self.scanned_pixels())

    def test_words_on_a_huge_page_are_read_and_set_in_their_place(self):
        import fitz
        out = self.translated(self.huge_page("poster.pdf", 3000, "Hello big world"))
        self.assertTrue(all(pixels <= 40_000_000 for pixels in self.scanned_pixels()), self.scanned_pixels())
        doc = fitz.open(out)
        page = doc[0]
        self.assertEqual(" ".join(page.get_text().split()), "HELLO BIG WORLD")
        box = self.words_box(3000)
        for word in page.get_text("words"):
            self.assertTrue(box.contains(fitz.Rect(word[:4])), (word, box))


class BadInputTest(Job):
    def test_bad_inputs_end_with_one_reason_and_no_file(self):
        text = write(self.path("note.txt"), "Hello")
        write(self.path("empty.txt"), "")
        write(self.path("latin1.txt"), "caf\xe9".encode("latin-1"))
        write(self.path("tool.exe"), "MZ")
        os.mkdir(self.path("folder.txt"))
        long_name = write(self.path("n" * 250 + ".txt"), "Hello")
        cases = [
            (["note.txt", "fr"], "not an absolute path: note.txt"),
            ([self.path("missing.txt"), "fr"], "cannot read %s: No such file or directory" % self.path("missing.txt")),
            ([self.path("folder.txt"), "fr"], "not a file: %s" % self.path("folder.txt")),
            ([os.path.join(text, "under.txt"), "fr"],
             "cannot read %s: Not a directory" % os.path.join(text, "under.txt")),
            ([self.path("empty.txt"), "fr"], "the file is empty: %s" % self.path("empty.txt")),
            ([self.path("tool.exe"), "fr"], "unsupported file type: .exe"),
            ([self.path("latin1.txt"), "fr"], "the file is not UTF-8 text"),
            ([long_name, "fr"], "the translated file's name would be too long"),
            ([text, "fr;rm"], "not a language code: fr;rm"),
            ([text, "fr", "--vl"], "usage: translate_doc.py PATH TARGET [--no-vl]"),
            ([text], "usage: translate_doc.py PATH TARGET [--no-vl]"),
        ]
        # Each is refused before anything is translated: `ov` would fail with its own reason.
        for args, reason in cases:
            with self.subTest(args=args):
                self.assert_fails(args, reason, env={"FAKE_OV_FAIL": "ov was called"})

    def test_a_numbered_name_too_long_is_refused_once_translated(self):
        stem = "n" * (255 - len(".fr.txt"))
        source = write(self.path(stem + ".txt"), "Hello")
        write(self.path(stem + ".fr.txt"), "taken")
        self.assert_fails([source, "fr"], "the translated file's name would be too long")

    def test_a_failing_ov_writes_nothing(self):
        source = write(self.path("note.txt"), "Hello there")
        self.assert_fails([source, "fr"], "ov: model server unreachable", env={"FAKE_OV_FAIL": "model server unreachable"})


class ExitProtocolTest(unittest.TestCase):
    """What the application reads back from a job that fails in a way nobody foresaw, while a
    library goes on writing to standard error as the interpreter shuts down."""

    JOB = """import atexit, os, sys
sys.path.insert(0, sys.argv[1])
import ov_jobs
atexit.register(lambda: os.write(2, b"swig/python detected a memory leak of type 'X *'\\n"))
def job():
    ov_jobs.progress("page 1/2: 3 blocks")
    raise %s
ov_jobs.run(job)
"""

    def test_the_reason_is_the_last_line_and_one_line(self):
        cases = [
            ("ov_jobs.JobError('the PDF is password-protected')", "the PDF is password-protected"),
            ("RuntimeError('cannot rewrite\\nthe page')", "RuntimeError: cannot rewrite the page"),
            ("KeyError()", "KeyError"),
        ]
        for raised, reason in cases:
            with self.subTest(raised=raised):
                done = subprocess.run([sys.executable, "-B", "-c", self.JOB % raised, SCRIPTS],
                                      capture_output=True, timeout=60)
                err = [l for l in done.stderr.decode().splitlines() if l.strip()]
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(err[-1], reason, err)
                self.assertFalse(any("swig" in l for l in err), err)


if __name__ == "__main__":
    unittest.main()
