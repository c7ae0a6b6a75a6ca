"""A fetched page made ready for reading in translation: its visible text cut into segments,
its links leading through the translation server again, its scripts removed."""

import html
from html.parser import HTMLParser
from urllib.parse import quote, urljoin, urlsplit, urlunsplit

from ov_batches import TranslateFailed, ov_translate, translate_texts

# Text inside these elements is not prose, or is not shown.
SKIP_TEXT = {"style", "script", "code", "pre", "kbd", "samp", "var", "textarea", "svg", "math", "template"}
LINK_TAGS = {"a", "area"}


def proxied(link_base, target, address):
    """The address of `address` seen through this server."""
    parts = urlsplit(address)
    fragment = parts.fragment
    page = urlunsplit((parts.scheme, parts.netloc, parts.path, parts.query, ""))
    out = "%s/website?tl=%s&url=%s" % (link_base, quote(target, safe=""), quote(page, safe=""))
    return out + ("#" + fragment if fragment else "")


def _has_letters(text):
    return any(c.isalpha() for c in text)


class PageRewriter(HTMLParser):
    """Splits a page into markup and translatable text, rewriting links and scripts on the way.

    The output keeps the page's markup as it came (tags are rebuilt only where an attribute
    changes); text segments stay as indexes into `segments` until `render` fills them in."""

    def __init__(self, page_url, link_base, target):
        super().__init__(convert_charrefs=True)
        self.page_url = page_url
        self.base = page_url
        self.link_base = link_base
        self.target = target
        self.pieces = []
        self.segments = []
        self.skip_depth = 0
        self.raw_text_tag = None
        self.dropping_script = False
        self.base_marker = None
        self.after_doctype = 0

    # Markup

    def handle_decl(self, decl):
        self.pieces.append("<!%s>" % decl)
        self.after_doctype = len(self.pieces)

    def handle_pi(self, data):
        self.pieces.append("<?%s>" % data)

    def handle_comment(self, data):
        self.pieces.append("<!--%s-->" % data)

    def unknown_decl(self, data):
        self.pieces.append("<![%s]>" % data)

    def handle_starttag(self, tag, attrs):
        self._start(tag, attrs, self.get_starttag_text(), closed=False)

    def handle_startendtag(self, tag, attrs):
        self._start(tag, attrs, self.get_starttag_text(), closed=True)

    def _start(self, tag, attrs, raw, closed):
        if tag == "script":
            # Translated copies are static: scripts would run under this server's origin and
            # could undo the translation.
            self.dropping_script = not closed
            return
        if tag == "base":
            href = dict(attrs).get("href")
            if href and self.base == self.page_url:
                try:
                    self.base = urljoin(self.page_url, href.strip())
                except ValueError:
                    pass  # a malformed base is ignored, as a browser ignores it
            return
        if tag in LINK_TAGS:
            raw = self._rewrite_link(tag, attrs, raw, closed)
        self.pieces.append(raw)
        if tag == "head" and self.base_marker is None:
            self.base_marker = len(self.pieces)
        if closed:
            return
        if tag in ("style", "script"):
            self.raw_text_tag = tag
        if tag in SKIP_TEXT:
            self.skip_depth += 1

    def handle_endtag(self, tag):
        if tag == "script":
            self.dropping_script = False
            return
        if tag == self.raw_text_tag:
            self.raw_text_tag = None
        if tag in SKIP_TEXT and self.skip_depth > 0:
            self.skip_depth -= 1
        self.pieces.append("</%s>" % tag)

    def _rewrite_link(self, tag, attrs, raw, closed):
        values = dict(attrs)
        href = values.get("href")
        if href is None:
            return raw
        try:
            address = urljoin(self.base, href.strip())
            if urlsplit(address).scheme not in ("http", "https"):
                return raw
        except ValueError:
            return raw  # one malformed link is left as it is; the page is still translated
        out = []
        for name, value in attrs:
            if name == "href":
                value = proxied(self.link_base, self.target, address)
            out.append(name if value is None else '%s="%s"' % (name, html.escape(value, quote=True)))
        return "<%s%s%s>" % (tag, "".join(" " + a for a in out), " /" if closed else "")

    # Text

    def handle_data(self, data):
        if self.dropping_script:
            return
        if self.raw_text_tag is not None:
            self.pieces.append(data)
            return
        core = data.strip()
        if self.skip_depth > 0 or not _has_letters(core):
            self.pieces.append(html.escape(data, quote=False))
            return
        lead = data[: len(data) - len(data.lstrip())]
        trail = data[len(data.rstrip()):]
        self.pieces.append(html.escape(lead, quote=False))
        self.pieces.append(len(self.segments))
        self.segments.append(" ".join(core.split()))
        self.pieces.append(html.escape(trail, quote=False))

    # Result

    def render(self, translations):
        """The page with each segment replaced by its translation (or its own text)."""
        base = '<base href="%s">' % html.escape(self.base, quote=True)
        pieces = list(self.pieces)
        at = self.base_marker if self.base_marker is not None else self.after_doctype
        pieces.insert(at, base)
        out = []
        for piece in pieces:
            if isinstance(piece, int):
                text = self.segments[piece]
                out.append(html.escape(translations.get(text, text), quote=False))
            else:
                out.append(piece)
        return "".join(out)


def translate_page(markup, page_url, link_base, target, translate=ov_translate):
    """The translated page as text; raises TranslateFailed when nothing could be translated."""
    rewriter = PageRewriter(page_url, link_base, target)
    rewriter.feed(markup)
    rewriter.close()
    mapping, error = translate_texts(rewriter.segments, target, translate)
    if rewriter.segments and not mapping and error:
        raise TranslateFailed(error)
    return rewriter.render(mapping)
