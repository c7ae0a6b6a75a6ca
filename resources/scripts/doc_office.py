"""Office documents: PPTX and XLSX by editing the text of their XML parts in place, so that every
other byte of every part stays as it was (Office rejects parts whose namespace prefixes were
renamed), and what DOCX shares with them. Their parts are read as streams, twice (once for the
texts, once to write the translation), so memory holds the texts to translate rather than the
parts."""

import copy
import re
import shutil
import zipfile
from xml.sax.saxutils import escape

import ov_jobs
import xml_stream

DRAWING_NS = "http://schemas.openxmlformats.org/drawingml/2006/main"
SHEET_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def open_zip(path):
    try:
        archive = zipfile.ZipFile(path)
    except (zipfile.BadZipFile, OSError) as e:
        raise ov_jobs.JobError("cannot read the document: %s" % e)
    if sum(info.file_size for info in archive.infolist()) > ov_jobs.MAX_UNPACKED_BYTES:
        archive.close()
        raise ov_jobs.JobError(ov_jobs.TOO_LARGE)
    return archive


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


def qualified(prefix, local):
    """The name of the element `local` in a part that binds its namespace to `prefix`."""
    return (prefix + ":" + local) if prefix else local


def _edited(pieces, name, prefix, replace):
    """The part's text with the character data of each text element (<t>, or <prefix:t>)
    given to `replace(raw)`, which answers what stands in its place: in worksheets only those
    of inline strings (<is>)."""
    text_tag, inline_tag = qualified(prefix, "t"), qualified(prefix, "is")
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


class Texts:
    """The distinct texts to translate, in the order first met, and how many there were."""

    def __init__(self):
        self.distinct = {}
        self.count = 0

    def add(self, text):
        """Notes `text`; answers the one copy kept of it, for a caller that keeps it too."""
        self.count += 1
        return self.distinct.setdefault(text, text)


def translate_package(path, target, ext):
    archive = open_zip(path)
    with archive:
        wanted, namespace = _package_parts(archive, ext)
        if not wanted:
            raise ov_jobs.JobError("cannot read the document: it holds no %s" % ("slides" if ext == "pptx" else "sheets"))
        # First pass: the texts, part by part; the parts are read again while the file is written.
        texts = Texts()
        prefixes = {}  # the parts to edit: name → prefix
        for name in dict.fromkeys(wanted):
            try:
                prefix = find_prefix(archive, name, namespace)
                if prefix is None:
                    continue
                found = Texts()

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

        def edited(name):
            if name not in prefixes:
                return None
            return _edited(xml_stream.pieces(archive, name), name, prefixes[name], replace)

        return ov_jobs.write_beside(path, target, lambda temporary: write_package(archive, temporary, edited))


def write_package(archive, temporary, edited):
    """Writes the package `archive` to the file `temporary`, its entries in their order: a part
    for which `edited(name)` answers pieces is written from them, every other one copied as it
    is."""
    with zipfile.ZipFile(temporary, "w") as out:
        for info in archive.infolist():
            pieces = edited(info.filename)
            if pieces is None:
                _copy_part(archive, out, info)
            else:
                _write_part(out, info, pieces)


def _write_part(out, info, pieces):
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


def _copy_part(archive, out, info):
    """Copies a part unchanged, a piece at a time."""
    with archive.open(info) as source, out.open(_entry(info), "w") as part:
        shutil.copyfileobj(source, part, xml_stream.PIECE_BYTES)


def _entry(info):
    """The entry to write for `info`: a copy, since writing records the new archive's offsets
    and sizes in it, and the source's entry is still to be read from."""
    return copy.copy(info)
