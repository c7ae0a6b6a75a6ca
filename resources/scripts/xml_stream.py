"""Office parts read as streams: the markup of a part in order, its character data between, from a
piece of the part at a time. Memory holds the piece being read and the one token that runs
across pieces, never the whole part; the readers are lenient, so that a part that is not
well-formed is still read as far as it can be."""

import codecs
import re

# Bytes read from a part at a time while no token runs across pieces.
PIECE_BYTES = 1 << 20

# The kinds of piece: character data (one stretch may come in several pieces), a tag, other
# markup (a comment, CDATA section, processing instruction or declaration), and what follows
# markup that is never closed, where nothing is read as markup or text any more.
TEXT, TAG, OTHER, REST = range(4)

# A whole piece of markup from its "<". Comments, CDATA sections and processing instructions run
# to their own closing mark, other declarations to the next ">"; a tag ends at the first ">"
# outside quotes. The tag's pattern is the unrolled loop: each character can be read only one
# way, so a tag that never ends fails after one pass over it rather than trying every way to
# split its text.
MARKUP = re.compile(r"""<(?:(!--.*?-->|!\[CDATA\[.*?\]\]>|\?.*?\?>|!(?!--|\[CDATA\[)[^>]*>)"""
                    r"""|(?![!?])[^>"']*(?:(?:"[^"]*"|'[^']*')[^>"']*)*>)""", re.S)


class _Scanner:
    """The pieces of text fed to it a piece at a time. Markup left open ends the walk: looking
    for its end again from every later "<" would cost the square of the part's length.

    Markup that runs across pieces is kept and read again with the next; `wanted` grows that
    piece with the kept part, so that reading it again costs no more than reading it once."""

    def __init__(self):
        self._kept = ""  # unfinished markup: its "<" and what followed it
        self._ended = False

    def wanted(self):
        return max(PIECE_BYTES, 2 * len(self._kept))

    def feed(self, data, final=False):
        """(kind, text) of the pieces `data` completes; with `final`, of everything left."""
        if self._ended:
            if data:
                yield REST, data
            return
        if self._kept:
            data = self._kept + data
            self._kept = ""
        at, size = 0, len(data)
        find, match = data.find, MARKUP.match
        while at < size:
            start = find("<", at)
            if start < 0:
                yield TEXT, data[at:]
                return
            if start > at:
                yield TEXT, data[at:start]
            found = match(data, start)
            if found is None:
                if final:
                    self._ended = True
                    yield REST, data[start:]
                else:
                    self._kept = data[start:]
                return
            at = found.end()
            yield (TAG if found.group(1) is None else OTHER), found.group()


def names(token, name):
    """Whether the tag `token` is a start, end or empty tag of the element `name`."""
    at = 2 if token.startswith("</") else 1
    if not token.startswith(name, at):
        return False
    after = token[at + len(name)]
    return after in "/>" or after.isspace()


def pieces(archive, name):
    """(kind, text) of the pieces of the part `name`, whose texts joined are the whole part.
    Raises UnicodeDecodeError for a part that is not UTF-8 (only once it gets there)."""
    scanner = _Scanner()
    decoder = codecs.getincrementaldecoder("utf-8")()
    with archive.open(name) as part:
        while True:
            data = part.read(scanner.wanted())
            text = decoder.decode(data, final=not data)
            yield from scanner.feed(text, final=not data)
            if not data:
                return
