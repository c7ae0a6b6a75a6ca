"""Office documents. DOCX through python-docx (each paragraph keeps its first run's style);
PPTX and XLSX by editing the text of their XML parts in place, so that every other byte of
every part stays as it was (Office rejects parts whose namespace prefixes were renamed). Their
parts are read as streams, twice (once for the texts, once to write the translation), so memory
holds the texts to translate rather than the parts."""

import copy
import re
import shutil
import zipfile
from xml.sax.saxutils import escape

import ov_jobs
import xml_stream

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

def find_prefix(archive, name, namespace):
    """The prefix the part binds to `namespace` in its first tag that does ("" for the default
    namespace), or None."""
    declaration = re.compile(r'xmlns(?::([\w.-]+))?="%s"' % re.escape(namespace))
    for kind, piece in xml_stream.pieces(archive, name):
        if kind == xml_stream.REST:
            return None
        if kind == xml_stream.TAG:
            found = declaration.search(piece)
            if found:
                return found.group(1) or ""
    return None


def _edited(pieces, name, prefix, replace):
    """The part's text with the character data of each text element (<t>, or <prefix:t>)
    given to `replace(raw)`, which answers what stands in its place: in worksheets only those
    of inline strings (<is>)."""
    def qualified(local):
        return (prefix + ":" + local) if prefix else local

    text_tag, inline_tag = qualified("t"), qualified("is")
    names = xml_stream.names
    inline_only = not (name.endswith("sharedStrings.xml") or name.startswith("ppt/"))
    inline = 0  # inline strings open here
    text = None  # the parts of the character data since an open text element, if one is open
    for kind, piece in pieces:
        if kind == xml_stream.TEXT:
            if text is None:
                yield piece
            else:
                text.append(piece)
            continue
        tag = kind == xml_stream.TAG
        if text is not None:
            raw = "".join(text)
            text = None
            # Only character data straight up to the element's end is a text to translate.
            if tag and piece[1] == "/" and names(piece, text_tag) and (inline or not inline_only):
                yield replace(raw)
            else:
                yield raw
        yield piece
        if tag:
            if piece[1] != "/" and piece[-2] != "/" and names(piece, text_tag):
                text = []
            elif piece[-2] != "/" and names(piece, inline_tag):
                inline = max(0, inline - 1) if piece[1] == "/" else inline + 1
    if text is not None:
        yield "".join(text)


def _package_parts(archive, ext):
    names = archive.namelist()
    if ext == "pptx":
        return [n for n in names if re.fullmatch(r"ppt/slides/slide\d+\.xml", n)], DRAWING_NS
    return ([n for n in names if n == "xl/sharedStrings.xml" or re.fullmatch(r"xl/worksheets/sheet\d+\.xml", n)],
            SHEET_NS)


class _Texts:
    """The distinct texts to translate, in the order first met, and how many there were."""

    def __init__(self):
        self.distinct = {}
        self.count = 0

    def add(self, text):
        self.count += 1
        self.distinct[text] = None


def translate_package(path, target, ext):
    archive = _open_zip(path)
    with archive:
        wanted, namespace = _package_parts(archive, ext)
        if not wanted:
            raise ov_jobs.JobError("cannot read the document: it holds no %s" % ("slides" if ext == "pptx" else "sheets"))
        # First pass: the texts, part by part; the parts are read again while the file is written.
        texts = _Texts()
        prefixes = {}  # the parts to edit: name → prefix
        for name in dict.fromkeys(wanted):
            try:
                prefix = find_prefix(archive, name, namespace)
                if prefix is None:
                    continue
                found = _Texts()

                def note(raw):
                    text = ov_jobs.unescape(raw)
                    if ov_jobs.has_letters(text):
                        found.add(text)
                    return raw

                for _ in _edited(xml_stream.pieces(archive, name), name, prefix, note):
                    pass
            except UnicodeDecodeError:
                continue  # not UTF-8: left as it is
            if found.count:
                prefixes[name] = prefix
                texts.count += found.count
                texts.distinct.update(found.distinct)
        ov_jobs.progress("VL context: %d texts read" % texts.count)
        if not texts.count:
            raise ov_jobs.JobError("no text found in the document")
        translations = ov_jobs.translate_all(list(texts.distinct), target)

        def replace(raw):
            text = ov_jobs.unescape(raw)
            return escape(translations[text]) if text in translations else raw

        def write(temporary):
            with zipfile.ZipFile(temporary, "w") as out:
                for info in archive.infolist():
                    if info.filename in prefixes:
                        name = info.filename
                        edited = _edited(xml_stream.pieces(archive, name), name, prefixes[name], replace)
                        write_part(out, info, edited)
                    else:
                        copy_part(archive, out, info)

        return ov_jobs.write_beside(path, target, write)


def write_part(out, info, pieces):
    """Writes the part `info` names into `out` from its text in `pieces`, encoded a large piece
    at a time (a write per token would cost more than the tokens)."""
    with out.open(_entry(info), "w") as part:
        waiting, size = [], 0
        for piece in pieces:
            waiting.append(piece)
            size += len(piece)
            if size >= xml_stream.PIECE_BYTES:
                part.write("".join(waiting).encode("utf-8"))
                waiting, size = [], 0
        part.write("".join(waiting).encode("utf-8"))


def copy_part(archive, out, info):
    """Copies a part unchanged, a piece at a time."""
    with archive.open(info) as source, out.open(_entry(info), "w") as part:
        shutil.copyfileobj(source, part, xml_stream.PIECE_BYTES)


def _entry(info):
    """The entry to write for `info`: a copy, since writing records the new archive's offsets
    and sizes in it, and the source's entry is still to be read from."""
    return copy.copy(info)
