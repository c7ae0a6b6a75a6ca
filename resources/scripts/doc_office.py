"""Office documents. DOCX through python-docx (each paragraph keeps its first run's style);
PPTX and XLSX by editing the text of their XML parts in place, so that every other byte of
every part stays as it was (Office rejects parts whose namespace prefixes were renamed)."""

import html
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


def _text_pattern(prefix):
    tag = (prefix + ":t") if prefix else "t"
    return re.compile(r"(<%s(?:\s[^>]*)?>)([^<]*)(</%s>)" % (re.escape(tag), re.escape(tag)))


def _parts(archive, names):
    """{name: text} of the parts to edit."""
    parts = {}
    for name in names:
        try:
            parts[name] = archive.read(name).decode("utf-8")
        except (KeyError, UnicodeDecodeError):
            continue
    return parts


def _sheet_text_spans(xml, name, prefix):
    """Regex matches of the texts to translate in one part."""
    pattern = _text_pattern(prefix)
    if name.endswith("sharedStrings.xml") or name.startswith("ppt/"):
        return list(pattern.finditer(xml))
    # Worksheets: only inline strings.
    tag = (prefix + ":is") if prefix else "is"
    spans = []
    for inline in re.finditer(r"<%s(?:\s[^>]*)?>.*?</%s>" % (re.escape(tag), re.escape(tag)), xml, re.S):
        for m in pattern.finditer(xml, inline.start(), inline.end()):
            spans.append(m)
    return spans


def _replace(xml, spans, translations):
    out, at = [], 0
    for m in spans:
        text = html.unescape(m.group(2))
        if text not in translations:
            continue
        out.append(xml[at:m.start(2)])
        out.append(escape(translations[text]))
        at = m.end(2)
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
            found = [m for m in _sheet_text_spans(xml, name, prefix) if ov_jobs.has_letters(html.unescape(m.group(2)))]
            if found:
                spans[name] = found
        texts = [html.unescape(m.group(2)) for found in spans.values() for m in found]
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
