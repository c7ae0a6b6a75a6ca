"""Text documents in UTF-8: plain text and Markdown by paragraph (fenced code kept), subtitles by
cue text (numbers and times kept), CSV by cell, HTML by text node (markup, scripts and styles
kept)."""

import csv
import html
import io
import re

import ov_jobs

NOT_UTF8 = "the file is not UTF-8 text"


def _read(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        raise ov_jobs.JobError(NOT_UTF8)
    bom = text.startswith("\ufeff")
    return (text[1:] if bom else text), bom


class Pieces:
    """The file as a list of kept pieces and pieces to translate, joined again at the end."""

    def __init__(self):
        self.items = []  # (text, translate?)

    def keep(self, text):
        self.items.append((text, False))

    def translate(self, text):
        """Leading and trailing white space stays; text without letters is kept as it is."""
        core = text.strip()
        if not ov_jobs.has_letters(core):
            self.keep(text)
            return
        lead = text[:len(text) - len(text.lstrip())]
        trail = text[len(text.rstrip()):]
        self.keep(lead)
        self.items.append((core, True))
        self.keep(trail)

    def texts(self):
        return [t for t, todo in self.items if todo]

    def join(self, translations, escape=lambda s: s):
        return "".join(escape(translations[t]) if todo else t for t, todo in self.items)


FENCE = re.compile(r"^\s*(```|~~~)")
# The marks that open a Markdown line: headings, list items, quotes.
MD_MARKS = re.compile(r"\s*(?:#{1,6}\s+|[-*+]\s+|\d+[.)]\s+|>\s*)*")


def _markdown_line(line):
    """(marks, text, trailing white space) of one line. The text's end is found with rstrip,
    not a pattern: a pattern's text may end at every place in a run of spaces, and trying each
    costs the square of the run's length."""
    marks = MD_MARKS.match(line).group(0)
    rest = line[len(marks):]
    text = rest.rstrip()
    return marks, text, rest[len(text):]


def _plain(text, markdown):
    pieces = Pieces()
    lines = text.splitlines(keepends=True)
    fenced = False
    paragraph = []

    def flush():
        if paragraph:
            pieces.translate("".join(paragraph))
            paragraph.clear()

    for line in lines:
        if markdown and FENCE.match(line):
            flush()
            fenced = not fenced
            pieces.keep(line)
        elif fenced or not line.strip():
            flush()
            pieces.keep(line)
        elif markdown:
            # Markdown lines carry their own marks (headings, list items): one line at a time.
            marks, words, trail = _markdown_line(line)
            pieces.keep(marks)
            pieces.translate(words)
            pieces.keep(trail)
        else:
            paragraph.append(line)
    flush()
    return pieces


def _subtitles(text):
    pieces = Pieces()
    for block in re.split(r"(\r?\n[ \t]*\r?\n)", text):
        if not block.strip() or "-->" not in block:
            pieces.keep(block)  # separators, the WEBVTT header, NOTE and STYLE blocks
            continue
        lines = block.splitlines(keepends=True)
        timing = next(i for i, l in enumerate(lines) if "-->" in l)
        pieces.keep("".join(lines[:timing + 1]))
        cue = "".join(lines[timing + 1:])
        if cue:
            pieces.translate(cue)
    return pieces


def _csv(text, target):
    newline = "\r\n" if "\r\n" in text else "\n"
    rows = list(csv.reader(io.StringIO(text, newline="")))
    cells = [c for row in rows for c in row if ov_jobs.has_letters(c)]
    ov_jobs.progress("VL context: %d cells read" % len(cells))
    if not cells:
        raise ov_jobs.JobError("no text found in the document")
    translations = ov_jobs.translate_all(cells, target)
    out = io.StringIO()
    writer = csv.writer(out, lineterminator=newline)
    for row in rows:
        writer.writerow([translations.get(c, c) if ov_jobs.has_letters(c) else c for c in row])
    return out.getvalue()


# Elements whose content is never translated.
HTML_KEEP = {"script", "style", "code", "pre", "textarea", "svg", "math", "template"}
# Possessive blanks: a tag of nothing but blanks would otherwise be tried again with every split of
# its run of blanks between the two places blanks may stand.
TAG_NAME = re.compile(r"<\s*+(/?)\s*+([A-Za-z][\w:-]*)")
# Constructs that run to their own closing mark; any other "<!" or "<?" runs to the next ">".
HTML_CLOSED = (("<!--", "-->"), ("<![CDATA[", "]]>"))


class _Finder:
    """str.find over one text for starting points that only move forward. Each mark's next
    place is remembered, so a mark missing from the rest of the text is looked for once, not
    again for every "<" that wants it: thousands of unclosed comments cost one pass."""

    def __init__(self, text):
        self.text = text
        self.known = {}  # mark: (looked from, found at or -1)

    def find(self, mark, start):
        known = self.known.get(mark)
        if known and known[0] <= start and (known[1] < 0 or known[1] >= start):
            return known[1]
        at = self.text.find(mark, start)
        self.known[mark] = (start, at)
        return at


def _html_tokens(text):
    """(start, end) of each piece of markup in order: comments, CDATA sections, declarations,
    processing instructions and tags. A construct left open is taken as far as the next ">";
    a "<" with no ">" after it is text."""
    finder = _Finder(text)
    at = 0
    while True:
        start = text.find("<", at)
        if start < 0:
            return
        end = -1
        for opening, closing in HTML_CLOSED:
            if text.startswith(opening, start):
                end = finder.find(closing, start + len(opening))
                end = end + len(closing) if end >= 0 else -1
                break
        if end < 0:
            if text.startswith(("<!", "<?"), start):
                end = finder.find(">", start + 2)
            elif not text.startswith(">", start + 1):
                end = finder.find(">", start + 1)
            end = end + 1 if end >= 0 else -1
        if end < 0:
            at = start + 1
            continue
        yield start, end
        at = end


def _html(text):
    pieces = Pieces()
    skipping = None  # the element whose content is kept as it is
    at = 0
    for start, end in _html_tokens(text):
        between = text[at:start]
        if between:
            if skipping:
                pieces.keep(between)
            else:
                pieces.translate(ov_jobs.unescape(between)) if ov_jobs.has_letters(between) else pieces.keep(between)
        tag = text[start:end]
        pieces.keep(tag)
        m = TAG_NAME.match(tag)
        if m:
            closing, name = m.group(1) == "/", m.group(2).lower()
            if skipping is None and not closing and name in HTML_KEEP and not tag.rstrip(">").endswith("/"):
                skipping = name
            elif skipping == name and closing:
                skipping = None
        at = end
    rest = text[at:]
    if rest:
        pieces.keep(rest) if skipping or not ov_jobs.has_letters(rest) else pieces.translate(ov_jobs.unescape(rest))
    return pieces


def translate(path, target, ext):
    text, bom = _read(path)
    if ext == "csv":
        result = _csv(text, target)
    else:
        if ext in ("html", "htm"):
            pieces = _html(text)
            escape = lambda s: html.escape(s, quote=False)  # noqa: E731
        else:
            pieces = _subtitles(text) if ext in ("srt", "vtt") else _plain(text, ext == "md")
            escape = lambda s: s  # noqa: E731
        texts = pieces.texts()
        ov_jobs.progress("VL context: %d texts read" % len(texts))
        if not texts:
            raise ov_jobs.JobError("no text found in the document")
        result = pieces.join(ov_jobs.translate_all(texts, target), escape)

    def write(temporary):
        with open(temporary, "w", encoding="utf-8", newline="") as f:
            f.write(("\ufeff" if bom else "") + result)

    return ov_jobs.write_beside(path, target, write)
