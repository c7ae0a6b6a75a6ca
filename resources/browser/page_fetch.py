"""Fetching public web pages only: every address a name resolves to must be globally routable
(loopback too when tests allow it), the connection goes to the address that was checked, each
redirect is checked again, and a page may be at most MAX_PAGE_BYTES long."""

import http.client
import ipaddress
import re
import socket
import ssl
import zlib
from urllib.parse import urljoin, urlsplit

MAX_PAGE_BYTES = 5 * 1024 * 1024
MAX_REDIRECTS = 5
FETCH_TIMEOUT_S = 20
USER_AGENT = "Mozilla/5.0 (X11; Linux x86_64) OrvaneTranslate/1.0"


class Refused(Exception):
    """A request or fetch that this server will not carry out; the text says why."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def address_allowed(address, allow_loopback=False):
    """True for globally routable unicast addresses (and loopback when tests allow it)."""
    try:
        ip = ipaddress.ip_address(address.split("%", 1)[0])
    except ValueError:
        return False
    if allow_loopback and ip.is_loopback:
        return True
    mapped = getattr(ip, "ipv4_mapped", None)
    if mapped is not None:
        return address_allowed(str(mapped), False)
    return ip.is_global and not ip.is_multicast


def resolve_public(host, port, allow_loopback):
    """One address of `host` to connect to; every address it resolves to must be allowed, so
    a name cannot smuggle a private address in beside a public one."""
    try:
        infos = socket.getaddrinfo(host, port, type=socket.SOCK_STREAM)
    except (socket.gaierror, UnicodeError) as e:
        raise Refused(502, "could not resolve %s: %s" % (host, e))
    addresses = [info[4][0] for info in infos]
    if not addresses:
        raise Refused(502, "could not resolve %s" % host)
    for address in addresses:
        if not address_allowed(address, allow_loopback):
            raise Refused(403, "refused to fetch %s: it is not a public address" % host)
    return addresses[0]


class _PinnedHTTPConnection(http.client.HTTPConnection):
    """Connects to the address that was checked, not to a fresh lookup of the name."""

    def __init__(self, host, port, address, timeout):
        super().__init__(host, port, timeout=timeout)
        self._address = address

    def connect(self):
        self.sock = socket.create_connection((self._address, self.port), self.timeout)


class _PinnedHTTPSConnection(http.client.HTTPSConnection):
    def __init__(self, host, port, address, timeout):
        super().__init__(host, port, timeout=timeout, context=ssl.create_default_context())
        self._address = address

    def connect(self):
        sock = socket.create_connection((self._address, self.port), self.timeout)
        self.sock = self._context.wrap_socket(sock, server_hostname=self.host)


def _read_limited(response, limit):
    body = response.read(limit + 1)
    if len(body) > limit:
        raise Refused(502, "the page is larger than %d MiB" % (limit // (1024 * 1024)))
    return body


def _decode_content(body, encoding, limit):
    encoding = (encoding or "identity").strip().lower()
    if encoding in ("", "identity"):
        return body
    if encoding not in ("gzip", "x-gzip", "deflate"):
        raise Refused(502, "the page came in an unsupported encoding (%s)" % encoding)
    # Decompressed with a bound, so a small compressed answer cannot grow without limit.
    tries = [16 + zlib.MAX_WBITS] if "gzip" in encoding else [zlib.MAX_WBITS, -zlib.MAX_WBITS]
    for wbits in tries:
        try:
            out = zlib.decompressobj(wbits).decompress(body, limit + 1)
            break
        except zlib.error:
            continue
    else:
        raise Refused(502, "the page's compressed content is damaged")
    if len(out) > limit:
        raise Refused(502, "the page is larger than %d MiB" % (limit // (1024 * 1024)))
    return out


def fetch_page(url, allow_loopback=False, limit=MAX_PAGE_BYTES):
    """(final address, body bytes, charset or None) of an HTML page; raises Refused."""
    for _ in range(MAX_REDIRECTS + 1):
        parts = urlsplit(url)
        if parts.scheme not in ("http", "https") or not parts.hostname:
            raise Refused(400, "only http and https pages can be translated")
        try:
            port = parts.port or (443 if parts.scheme == "https" else 80)
        except ValueError:
            raise Refused(400, "the address has an invalid port")
        address = resolve_public(parts.hostname, port, allow_loopback)
        kind = _PinnedHTTPSConnection if parts.scheme == "https" else _PinnedHTTPConnection
        conn = kind(parts.hostname, port, address, FETCH_TIMEOUT_S)
        path = (parts.path or "/") + ("?" + parts.query if parts.query else "")
        try:
            conn.request("GET", path, headers={
                "User-Agent": USER_AGENT,
                "Accept": "text/html,application/xhtml+xml;q=0.9,*/*;q=0.5",
                "Accept-Encoding": "gzip, identity",
            })
            response = conn.getresponse()
            location = response.getheader("Location")
            if response.status in (301, 302, 303, 307, 308) and location:
                url = urljoin(url, location.strip())
                continue
            if response.status != 200:
                raise Refused(502, "the page answered with status %d" % response.status)
            length = response.getheader("Content-Length", "")
            if length.isdigit() and int(length) > limit:
                raise Refused(502, "the page is larger than %d MiB" % (limit // (1024 * 1024)))
            ctype = response.getheader("Content-Type", "text/html")
            mime = ctype.split(";", 1)[0].strip().lower()
            if mime not in ("text/html", "application/xhtml+xml", ""):
                raise Refused(415, "not a web page (%s)" % mime)
            body = _read_limited(response, limit)
            body = _decode_content(body, response.getheader("Content-Encoding"), limit)
            charset = None
            match = re.search(r"charset=[\"']?([\w.:-]+)", ctype, re.I)
            if match:
                charset = match.group(1)
            return url, body, charset
        except (OSError, http.client.HTTPException) as e:
            raise Refused(502, "could not fetch the page: %s" % (getattr(e, "strerror", None) or e))
        finally:
            conn.close()
    raise Refused(502, "the page redirects too often")


def decode_page(body, charset):
    if body.startswith(b"\xef\xbb\xbf"):
        return body[3:].decode("utf-8", "replace")
    if charset is None:
        match = re.search(rb"<meta[^>]+charset=[\"']?([\w.:-]+)", body[:4096], re.I)
        if match:
            charset = match.group(1).decode("ascii", "replace")
    try:
        return body.decode(charset or "utf-8", "replace")
    except LookupError:
        return body.decode("utf-8", "replace")
