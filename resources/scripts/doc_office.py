"""Office documents. DOCX through python-docx (each paragraph keeps its first run's style);
PPTX and XLSX by editing the text of their XML parts in place, so that every other byte of
every part stays as it was (Office rejects parts whose namespace prefixes were renamed)."""

import re
import zipfile
from xml.sax.saxutils import escape

import ov_jobs

DRAWING_NS = "http://schemas.openxmlformats.org/drawingml/2006/main"
SHEET_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def _open_zip(path):
    try:
        archive = zipfile.ZipFile(path)
    except (zipfile.BadZipFile, OSError) as e:
        raise ov_jobs.JobError("cannot read the document: %s" % e)
    if sum(info.file_size for info in archive.infolist()) > ov_jobs.MAX_UNPACKED_BYTES:
        archive.close()
        raise ov_jobs.JobError(ov_jobs.TOO_LARGE)
    return archive


# ---------------------------------------------------------------------------------------------
# DOCX

def _paragraphs(container, seen):
    for paragraph in container.paragraphs:
        yield paragraph
    for table in getattr(container, "tables", []):
        for row in table.rows:
            for cell in row.cells:
                # Merged cells appear once per grid position: visit each cell once.
                if id(cell._tc) in seen:
                    continue
                seen.add(id(cell._tc))
                yield from _paragraphs(cell, seen)


def _docx_paragraphs(document):
    seen = set()
    yield from _paragraphs(document, seen)
    for section in document.sections:
        for part in (section.header, section.footer, section.first_page_header, section.first_page_footer,
                     section.even_page_header, section.even_page_footer):
            if part.is_linked_to_previous:
                continue
            yield from _paragraphs(part, seen)


def _fold_references(paragraph):
    """Joins each text element's text around the entity references (and comments) inside it.
    python-docx reads entities unexpanded, as it should, but then reads a text element only up
    to the first of them; and the saved part carries no declaration for one left in place."""
    from docx.oxml.ns import qn
    for t in paragraph._p.iter(qn("w:t")):
        if len(t):
            t.text = (t.text or "") + "".join(child.tail or "" for child in t)
            for child in list(t):
                t.remove(child)


def translate_docx(path, target):
    _open_zip(path).close()
    import docx
    try:
        document = docx.Document(path)
    except Exception as e:  # python-docx raises several kinds for a broken package
        raise ov_jobs.JobError("cannot read the document: %s" % e)
    paragraphs = []
    seen_elements = set()
    for p in _docx_paragraphs(document):
        if id(p._p) in seen_elements:
            continue
        seen_elements.add(id(p._p))
        _fold_references(p)
        if ov_jobs.has_letters(p.text) and p.runs:
            paragraphs.append(p)
    ov_jobs.progress("VL context: %d paragraphs read" % len(paragraphs))
    if not paragraphs:
        raise ov_jobs.JobError("no text found in the document")
    translations = ov_jobs.translate_all([p.text for p in paragraphs], target)
    for p in paragraphs:
        runs = p.runs
        runs[0].text = translations[p.text]
        for run in runs[1:]:
            run.text = ""

    def write(temporary):
        document.save(temporary)

    return ov_jobs.write_beside(path, target, write)


# ---------------------------------------------------------------------------------------------
# PPTX and XLSX: text edited in place

def _prefix_of(xml, namespace):
    """The prefix bound to `namespace` in the part ("" for the default namespace), or None."""
    m = re.search(r'xmlns(?::([\w.-]+))?="%s"' % re.escape(namespace), xml)
    if not m:
        return None
    return m.group(1) or ""


# Marks that end a comment, a CDATA section, a processing instruction or a declaration.
SKIPPED = (("<!--", "-->"), ("<![CDATA[", "]]>"), ("<?", "?>"), ("<!", ">"))
TAG_NAME = re.compile(r"</?([^\s/>]+)")
TAG_END = re.compile(r"[>\"']")


def _markup(xml):
    """(start, end, name, closing, empty) of each piece of markup in order, in one pass over the
    part; comments, CDATA sections, processing instructions and declarations come with no name.
    A tag ends at the first ">" outside quotes. Markup left open ends the walk: nothing after
    it can be read as text, and looking for its end again from every later "<" would cost the
    square of the part's length."""
    at = 0
    while True:
        start = xml.find("<", at)
        if start < 0:
            return
        for opening, closing in SKIPPED:
            if xml.startswith(opening, start):
                end = xml.find(closing, start + len(opening))
                if end < 0:
                    return
                at = end + len(closing)
                yield start, at, None, False, False
                break
        else:
            end = start + 1
            while True:
                mark = TAG_END.search(xml, end)
                if mark is None:
                    return
                end = mark.end()
                if mark.group() == ">":
                    break
                end = xml.find(mark.group(), end) + 1
                if end == 0:
                    return
            name = TAG_NAME.match(xml, start, end)
            yield start, end, name and name.group(1), xml[start + 1] == "/", xml[end - 2] == "/"
            at = end


def _text_spans(xml, name, prefix):
    """(start, end) of the character data of each text element (<t>, or <prefix:t>) to
    translate in one part: in worksheets only those of inline strings (<is>)."""
    def qualified(local):
        return (prefix + ":" + local) if prefix else local

    text_tag, inline_tag = qualified("t"), qualified("is")
    inline_only = not (name.endswith("sharedStrings.xml") or name.startswith("ppt/"))
    spans = []
    inline = 0  # inline strings open here
    text_from = None  # where the content of an open text element starts
    for start, end, tag, closing, empty in _markup(xml):
        if tag == text_tag and closing and text_from is not None and (inline or not inline_only):
            spans.append((text_from, start))
        text_from = end if tag == text_tag and not closing and not empty else None
        if tag == inline_tag and not empty:
            inline = max(0, inline - 1) if closing else inline + 1
    return spans


def _parts(archive, names):
    """{name: text} of the parts to edit."""
    parts = {}
    for name in names:
        try:
            parts[name] = archive.read(name).decode("utf-8")
        except (KeyError, UnicodeDecodeError):
            continue
    return parts


def _replace(xml, spans, translations):
    out, at = [], 0
    for start, end in spans:
        text = ov_jobs.unescape(xml[start:end])
        if text not in translations:
            continue
        out.append(xml[at:start])
        out.append(escape(translations[text]))
        at = end
    out.append(xml[at:])
    return "".join(out)


def translate_package(path, target, ext):
    archive = _open_zip(path)
    with archive:
        names = archive.namelist()
        if ext == "pptx":
            wanted = [n for n in names if re.fullmatch(r"ppt/slides/slide\d+\.xml", n)]
            namespace = DRAWING_NS
        else:
            wanted = [n for n in names if n == "xl/sharedStrings.xml" or re.fullmatch(r"xl/worksheets/sheet\d+\.xml", n)]
            namespace = SHEET_NS
        if not wanted:
            raise ov_jobs.JobError("cannot read the document: it holds no %s" % ("slides" if ext == "pptx" else "sheets"))
        parts = _parts(archive, wanted)
        spans = {}
        for name, xml in parts.items():
            prefix = _prefix_of(xml, namespace)
            if prefix is None:
                continue
            found = [(start, end) for start, end in _text_spans(xml, name, prefix)
                     if ov_jobs.has_letters(ov_jobs.unescape(xml[start:end]))]
            if found:
                spans[name] = found
        texts = [ov_jobs.unescape(parts[name][start:end]) for name, found in spans.items() for start, end in found]
        ov_jobs.progress("VL context: %d texts read" % len(texts))
        if not texts:
            raise ov_jobs.JobError("no text found in the document")
        translations = ov_jobs.translate_all(texts, target)
        edited = {name: _replace(parts[name], found, translations).encode("utf-8") for name, found in spans.items()}

        def write(temporary):
            with zipfile.ZipFile(temporary, "w") as out:
                for info in archive.infolist():
                    data = edited[info.filename] if info.filename in edited else archive.read(info)
                    out.writestr(info, data, compress_type=info.compress_type)

        return ov_jobs.write_beside(path, target, write)
