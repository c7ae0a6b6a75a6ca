"""PDF documents: each text block covered and its translation set in the same box; pages
without a text layer are read with Tesseract (unless told not to) and written over the same way."""

import math
import os
import shutil
import tempfile

import ov_jobs
import picture_road

SCAN_DPI = 300
# A page is read at SCAN_DPI unless that makes more pixels than this; then at the resolution
# that makes this many. A page a few metres wide would otherwise need gigabytes for its picture,
# and Tesseract several times as much again.
MAX_SCAN_PIXELS = 40_000_000
SMALLEST_SIZE = 4
WHITE = (1, 1, 1)
# The name under which each page refers to the one font embedded for the translations.
FONT_NAME = "ovfont"


def _open(path):
    import fitz
    try:
        doc = fitz.open(path)
    except Exception as e:  # PyMuPDF raises its own and plain runtime errors
        raise ov_jobs.JobError("cannot read the PDF: %s" % e)
    if not doc.is_pdf:
        raise ov_jobs.JobError("cannot read the PDF: not a PDF file")
    if doc.needs_pass or doc.is_encrypted:
        raise ov_jobs.JobError("the PDF is password-protected")
    return doc


def _text_blocks(page):
    """[(rect, text, size)] of the page's text layer."""
    import fitz
    blocks = []
    for block in page.get_text("dict").get("blocks", []):
        if block.get("type") != 0:
            continue
        lines, sizes = [], []
        for line in block.get("lines", []):
            spans = line.get("spans", [])
            lines.append("".join(s.get("text", "") for s in spans))
            sizes.extend(s.get("size", 11) for s in spans)
        text = " ".join(l.strip() for l in lines if l.strip())
        if ov_jobs.has_letters(text):
            blocks.append((fitz.Rect(block["bbox"]), text, max(sizes) if sizes else 11))
    return blocks


def _scan_dpi(page):
    """SCAN_DPI, or the largest resolution at which the page's picture, its sides rounded up to
    whole pixels, has no more than MAX_SCAN_PIXELS."""
    width, height = page.rect.width / 72, page.rect.height / 72
    if math.ceil(width * SCAN_DPI) * math.ceil(height * SCAN_DPI) <= MAX_SCAN_PIXELS:
        return SCAN_DPI
    # The root of (width * dpi + 1) * (height * dpi + 1) = MAX_SCAN_PIXELS.
    sides = width + height
    return (math.sqrt(sides * sides + 4 * width * height * (MAX_SCAN_PIXELS - 1)) - sides) / (2 * width * height)


def _scanned_blocks(page, workdir):
    """The page rendered for Tesseract (see MAX_SCAN_PIXELS) and read, boxes back in page units."""
    import fitz
    from PIL import Image
    dpi = _scan_dpi(page)
    pix = page.get_pixmap(matrix=fitz.Matrix(dpi / 72, dpi / 72))
    size, samples = (pix.width, pix.height), pix.samples
    del pix  # at most two copies of the pixels at any time
    image = Image.frombytes("RGB", size, samples)
    del samples
    scale = 72.0 / dpi
    blocks = []
    for b in picture_road.read_picture(image, workdir):
        l, t, r, bt = b.box
        rect = fitz.Rect(l * scale, t * scale, r * scale, bt * scale)
        blocks.append((rect, b.text, (bt - t) * scale / max(1, b.line_count) / 1.2))
    return blocks


def _set_text(page, rect, text, size):
    """Writes the text into the box in the page's FONT_NAME font, its size reduced until it fits."""
    size = max(size, SMALLEST_SIZE)
    font = dict(fontname=FONT_NAME, color=(0, 0, 0))
    while True:
        # insert_textbox answers a negative number when the text does not fit (and writes nothing).
        left = page.insert_textbox(rect, text, fontsize=size, **font)
        if left >= 0:
            return
        if size <= SMALLEST_SIZE:
            # Too much text for the box: let it run below the block rather than lose it.
            grown = rect + (0, 0, 0, rect.height * 4)
            page.insert_textbox(grown, text, fontsize=SMALLEST_SIZE, **font)
            return
        size = max(SMALLEST_SIZE, size * 0.85)


def _clear(page, rects):
    """Removes the text under each box (pictures and drawings stay) and paints the boxes white.

    Debian's PyMuPDF (1.21, built with SWIG 4.1) takes one reference too few on a shared type
    table for every annotation object it owns and later frees; after a handful of them the
    table is gone, and the next page loaded comes back as a bare SWIG object or crashes the
    interpreter. So no annotation object here is ever freed while owned: each is released as
    soon as it is made, and the redactions are applied by MuPDF's own step, which the library's
    wrapper would reach only after loading every annotation of the page once more."""
    import fitz
    for rect in rects:
        page.add_redact_annot(rect).thisown = False
    if not page._apply_redactions(fitz.PDF_REDACT_IMAGE_NONE):
        raise ov_jobs.JobError("cannot rewrite page %d of the PDF" % (page.number + 1))
    shape = page.new_shape()
    for rect in rects:
        shape.draw_rect(rect)
    shape.finish(fill=WHITE, color=WHITE)
    shape.commit()


def _page_list(numbers):
    """"page 4" or "pages 1, 3-5" for ascending page numbers."""
    runs = []
    for number in numbers:
        if runs and runs[-1][1] == number - 1:
            runs[-1][1] = number
        else:
            runs.append([number, number])
    text = ", ".join(str(a) if a == b else "%d-%d" % (a, b) for a, b in runs)
    return ("page " if len(numbers) == 1 else "pages ") + text


def translate(path, target, use_vl):
    import fitz
    doc = _open(path)
    workdir = tempfile.mkdtemp(prefix="orvane-pdf-")
    try:
        pages = []
        for page in doc:
            blocks = _text_blocks(page)
            scanned = not blocks and not page.get_text("text").strip()
            if scanned and use_vl:
                blocks = _scanned_blocks(page, workdir)
            pages.append((scanned, blocks))
        empty = [number for number, (scanned, blocks) in enumerate(pages, start=1) if scanned and not blocks]
        if empty:
            ov_jobs.progress("no text on %s" % _page_list(empty))
        ov_jobs.progress("VL context: %d pages read" % len(pages))
        if not any(blocks for _, blocks in pages):
            raise ov_jobs.JobError("no text found in the document")

        kind, font_file = ov_jobs.font_for(target)
        if kind == "cjk":
            font_file = os.path.join(workdir, "cjk.ttf")
            with open(font_file, "wb") as f:
                f.write(ov_jobs.font_bytes(target))
        total = len(pages)
        for number, (scanned, blocks) in enumerate(pages, start=1):
            if blocks:
                translations = ov_jobs.translate_all([text for _, text, _ in blocks], target)
                page = doc[number - 1]
                _clear(page, [rect for rect, _, _ in blocks])
                # The file is embedded once for the document; each further page only refers to it.
                page.insert_font(fontname=FONT_NAME, fontfile=font_file)
                for rect, text, size in blocks:
                    _set_text(page, rect, translations[text], size)
            ov_jobs.progress("page %d/%d%s: %d blocks" % (number, total, " (scanned)" if scanned else "", len(blocks)))

        def write(temporary):
            doc.save(temporary, garbage=3, deflate=True)

        return ov_jobs.write_beside(path, target, write)
    finally:
        doc.close()
        shutil.rmtree(workdir, ignore_errors=True)
