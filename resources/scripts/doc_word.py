"""DOCX documents, read and written as streams like the other Office parts: the main document and
the headers and footers its sections use are read twice (once for the paragraphs' texts, once to
write the translation), every other part is copied as it is.

The paragraphs translated are those python-docx reads: of the body, of table cells (a cell that
continues a vertical merge is not one of its own) and of the headers and footers; a paragraph's
text is that of its own runs (tabs and breaks as "\\t" and "\\n"). The first run that shows text
takes the translation in place of that text, keeping its properties; the other runs lose their
text. Everything else a run holds (a picture, a field, a note's reference) stays where it is, and a
run without text (a picture's, a field's) is given none: in a field's instructions it would
change the field."""

import functools
import posixpath
import re
import xml.parsers.expat
from xml.sax.saxutils import escape

import doc_office
import ov_jobs
import xml_stream

WORD_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
OFFICE_DOCUMENT = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"

# What an open element is to the search for paragraphs.
(_OTHER, _DOCUMENT, _CONTAINER, _TABLE, _ROW, _CELL, _CELL_PROPS, _PARAGRAPH, _RUN, _TEXT, _MARK,
 _IN_TEXT) = range(12)

# What a piece is to a paragraph: its start and end, the start of a text child of one of its runs
# (w:t, w:tab, w:br, w:cr), what is inside one, and its end; and a section's reference to a header
# or footer.
(P_OPEN, P_CLOSE, T_START, T_INSIDE, T_CLOSE, REFERENCE) = range(6)

_NAME = re.compile(r"</?([^\s/>]+)")
_MARKS = {"tab": "\t", "br": "\n", "cr": "\n"}
_REFERENCE = re.compile(r"&(#x[0-9a-fA-F]+|#[0-9]+|[^;&]*);")
_PREDEFINED = {"lt": "<", "gt": ">", "amp": "&", "quot": '"', "apos": "'"}
# What XML 1.0 cannot hold, even as a reference.
_NOT_XML = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff\ud800-\udfff]")


def _walk(pieces, prefix):
    """(kind, piece, role, value) for each piece of a well-formed part: `role` one of the above
    or None; `value` the text a run's child stands for (T_START), "raw" or "cdata" for the
    character data of a w:t (T_INSIDE), the relationship of a header or footer (REFERENCE)."""
    qualified = functools.partial(doc_office.qualified, prefix)
    locals_ = {qualified(name): name for name in (
        "document", "body", "hdr", "ftr", "tbl", "tr", "tc", "tcPr", "vMerge", "p", "r", "t", "tab", "br", "cr",
        "headerReference", "footerReference")}
    merge_value = re.compile(r"""\s%s\s*=\s*["']([^"']*)["']""" % re.escape(qualified("val")))
    part_type = re.compile(r"""\s%s\s*=\s*["']([^"']*)["']""" % re.escape(qualified("type")))
    relationship = re.compile(r"""\s[\w.-]+:id\s*=\s*["']([^"']*)["']""")
    stack = []
    for kind, piece in pieces:
        top = stack[-1] if stack else _OTHER
        if kind != xml_stream.TAG:
            if top == _TEXT:
                value = "raw" if kind == xml_stream.TEXT else ("cdata" if piece.startswith("<![CDATA[") else None)
                yield kind, piece, T_INSIDE, value
            elif top in (_MARK, _IN_TEXT):
                yield kind, piece, T_INSIDE, None
            else:
                yield kind, piece, None, None
            continue
        if piece[1] == "/":
            state = stack.pop() if stack else _OTHER
            role = {_PARAGRAPH: P_CLOSE, _TEXT: T_CLOSE, _MARK: T_CLOSE, _IN_TEXT: T_INSIDE}.get(state)
            yield kind, piece, role, None
            continue
        empty = piece[-2] == "/"
        found = _NAME.match(piece)
        local = locals_.get(found.group(1)) if found else None
        state, role, value = _OTHER, None, None
        if top in (_TEXT, _MARK, _IN_TEXT):
            state, role = _IN_TEXT, T_INSIDE
        elif not stack:
            state = _DOCUMENT if local == "document" else (_CONTAINER if local in ("hdr", "ftr") else _OTHER)
        elif local in ("headerReference", "footerReference"):
            typed, rid = part_type.search(piece), relationship.search(piece)
            if typed and rid and typed.group(1) in ("default", "first", "even"):
                role, value = REFERENCE, rid.group(1)
        elif top == _DOCUMENT:
            state = _CONTAINER if local == "body" else _OTHER
        elif top in (_CONTAINER, _CELL):
            if local == "p":
                state, role = _PARAGRAPH, P_OPEN
            elif local == "tbl":
                state = _TABLE
            elif local == "tcPr" and top == _CELL:
                state = _CELL_PROPS
        elif top == _TABLE:
            state = _ROW if local == "tr" else _OTHER
        elif top == _ROW:
            state = _CELL if local == "tc" else _OTHER
        elif top == _CELL_PROPS:
            if local == "vMerge":
                merge = merge_value.search(piece)
                if merge is None or merge.group(1) == "continue":
                    stack[-2] = _OTHER  # shown as the cell it continues: its own paragraphs are not read
        elif top == _PARAGRAPH:
            if local == "r":
                state = _RUN
        elif top == _RUN:
            if local == "t":
                state, role, value = _TEXT, T_START, ""
            elif local in _MARKS:
                state, role, value = _MARK, T_START, _MARKS[local]
        if not empty:
            stack.append(state)
        yield kind, piece, role, value


def _referenced(match):
    name = match.group(1)
    if name.startswith("#x"):
        return chr(int(name[2:], 16))
    if name.startswith("#"):
        return chr(int(name[1:].lstrip("0") or "0"))
    # A reference to an entity the part declares itself is left out, as python-docx reads it.
    return _PREDEFINED.get(name, "")


def _character_data(raw):
    return _REFERENCE.sub(_referenced, raw.replace("\r\n", "\n").replace("\r", "\n"))


def _read_paragraphs(pieces, texts, references):
    """The text of each paragraph `_walk` finds, in order, or None for one not to translate;
    notes the texts to translate in `texts` and the headers' and footers' relationships in
    `references`."""
    found = []
    parts = pending = None

    def flush():
        if pending:
            parts.append(_character_data("".join(pending)))
            pending.clear()

    for kind, piece, role, value in pieces:
        if role == P_OPEN:
            if piece[-2] == "/":
                found.append(None)
            else:
                parts, pending = [], []
        elif role == REFERENCE:
            references.add(value)
        elif parts is None:
            continue
        elif role == T_START:
            flush()
            parts.append(value)
        elif role == T_INSIDE:
            if value == "raw":
                pending.append(piece)
            else:
                flush()
                if value == "cdata":
                    parts.append(piece[len("<![CDATA["):-len("]]>")])
        elif role == T_CLOSE:
            flush()
        elif role == P_CLOSE:
            text = "".join(parts)
            # Text comes from runs only: a paragraph with letters has runs.
            if ov_jobs.has_letters(text):
                found.append(texts.add(text))
            else:
                found.append(None)
            parts = pending = None
    return found


def _run_content(text, prefix):
    """The markup python-docx writes for a run's text: "\\t" as a tab, "\\r" and "\\n" as breaks,
    the rest in text elements that keep their blanks."""
    qualified = functools.partial(doc_office.qualified, prefix)
    out = []
    for chunk in re.split(r"([\t\r\n])", _NOT_XML.sub("", text)):
        if chunk == "\t":
            out.append("<%s/>" % qualified("tab"))
        elif chunk in ("\r", "\n"):
            out.append("<%s/>" % qualified("br"))
        elif chunk:
            space = ' xml:space="preserve"' if len(chunk.strip()) < len(chunk) else ""
            out.append("<%s%s>%s</%s>" % (qualified("t"), space, escape(chunk), qualified("t")))
    return "".join(out)


def _written(pieces, paragraphs, translations, prefix):
    """The part's text with each paragraph to translate given its translation."""
    paragraphs = iter(paragraphs)
    markup = {}  # translation → its markup, made once for all the paragraphs that share it
    content = None  # the translation's markup while in a paragraph to translate, till written
    translating = False
    for kind, piece, role, _ in pieces:
        if role == P_OPEN:
            text = next(paragraphs, None)
            translating = text is not None and piece[-2] != "/"
            if translating:
                content = markup.get(text)
                if content is None:
                    content = markup[text] = _run_content(translations[text], prefix)
        elif role == P_CLOSE:
            translating = False
        elif translating and role in (T_START, T_INSIDE, T_CLOSE):
            if role == T_START and content is not None:
                yield content
                content = None
            continue
        yield piece


# ---------------------------------------------------------------------------------------------
# The package

def _refused(reason):
    return ov_jobs.JobError("cannot read the document: %s" % reason)


def _parse(archive, name, start=None):
    """Reads the part `name` through expat, a piece at a time, calling `start(tag, attributes)`
    for each element if given; a part that is missing or not well-formed refuses the document."""
    parser = xml.parsers.expat.ParserCreate(namespace_separator=" ")
    if start is not None:
        parser.StartElementHandler = start
    try:
        with archive.open(name) as part:
            while True:
                data = part.read(xml_stream.PIECE_BYTES)
                parser.Parse(data, not data)
                if not data:
                    return
    except KeyError:
        raise _refused("there is no %s in it" % name)
    except xml.parsers.expat.ExpatError as e:
        raise _refused("%s: %s" % (name, e))


def _relationships(archive, source, wanted):
    """Where the relationships of the part `source` that `wanted(id, type)` accepts lead: id →
    part name (relationships outside the package left out)."""
    folder, name = posixpath.split(source)
    found = {}

    def start(tag, attributes):
        if tag.rsplit(" ", 1)[-1] == "Relationship" and attributes.get("TargetMode") != "External":
            rid, target = attributes.get("Id"), attributes.get("Target", "")
            if wanted(rid, attributes.get("Type")):
                found[rid] = posixpath.normpath(posixpath.join("/" + folder, target)).lstrip("/")

    rels = posixpath.join(folder, "_rels", name + ".rels")
    if rels in archive.NameToInfo:
        _parse(archive, rels, start)
    return found


def translate(path, target):
    archive = doc_office.open_zip(path)
    with archive:
        _parse(archive, "[Content_Types].xml")
        main = next(iter(_relationships(archive, "", lambda rid, kind: kind == OFFICE_DOCUMENT).values()), None)
        if main is None:
            raise _refused("it holds no main document")
        _parse(archive, main)
        texts = doc_office.Texts()
        references = set()
        paragraphs = {}  # part name → the text of each paragraph found in it, or None

        def read(name):
            try:
                prefix = doc_office.find_prefix(archive, name, WORD_NS)
                if prefix is not None:
                    found = _read_paragraphs(_walk(xml_stream.pieces(archive, name), prefix), texts, references)
                    paragraphs[name] = prefix, found
            except UnicodeDecodeError:
                raise _refused("%s is not UTF-8" % name)

        read(main)
        headers = _relationships(archive, main, lambda rid, kind: rid in references)
        for name in dict.fromkeys(headers[rid] for rid in sorted(references) if rid in headers):
            if name != main:
                _parse(archive, name)
                read(name)
        ov_jobs.progress("VL context: %d paragraphs read" % texts.count)
        if not texts.count:
            raise ov_jobs.JobError("no text found in the document")
        translations = ov_jobs.translate_all(list(texts.distinct), target)

        def edited(name):
            prefix, found = paragraphs.get(name, (None, ()))
            if all(text is None for text in found):
                return None
            return _written(_walk(xml_stream.pieces(archive, name), prefix), found, translations, prefix)

        return ov_jobs.write_beside(path, target, lambda temporary: doc_office.write_package(archive, temporary, edited))

