"""Fetching public web pages only: every address a name resolves to must be globally routable
(loopback too when tests allow it), the connection goes to the address that was checked, each
redirect is checked again, and a page may be at most MAX_PAGE_BYTES long."""

import http.client
import ipaddress
import re
import socket
import ssl
import threading
import zlib
from urllib.parse import urljoin, urlsplit

MAX_PAGE_BYTES = 5 * 1024 * 1024
MAX_REDIRECTS = 5
# Each read may wait FETCH_TIMEOUT_S; the whole fetch, redirects included, FETCH_TOTAL_S.
FETCH_TIMEOUT_S = 20
FETCH_TOTAL_S = 60
USER_AGENT = "Mozilla/5.0 (X11; Linux x86_64) OrvaneTranslate/1.0"


class Refused(Exception):
    """A request or fetch that this server will not carry out; the text says why."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


_NAT64 = [ipaddress.ip_network("64:ff9b::/96"), ipaddress.ip_network("64:ff9b:1::/48")]


def _embedded_ipv4(ip):
    """The IPv4 address an IPv6 address carries (mapped, compatible ::a.b.c.d, NAT64, 6to4,
    Teredo), which is where a packet to it may end up; None when it carries none."""
    if ip.version != 6:
        return None
    if ip.ipv4_mapped is not None:
        return ip.ipv4_mapped
    if ip.sixtofour is not None:
        return ip.sixtofour
    if ip.teredo is not None:
        return ip.teredo[1]
    low = ipaddress.IPv4Address(int(ip) & 0xFFFFFFFF)
    if any(ip in net for net in _NAT64):
        return low
    if int(ip) >> 32 == 0 and int(ip) > 1:
        return low
    return None


def address_allowed(address, allow_loopback=False):
    """True for globally routable unicast addresses (and loopback when tests allow it)."""
    try:
        ip = ipaddress.ip_address(address.split("%", 1)[0])
    except ValueError:
        return False
    if allow_loopback and ip.is_loopback:
        return True
    embedded = _embedded_ipv4(ip)
    if embedded is not None and not address_allowed(str(embedded), False):
        return False
    if ip.version == 6 and ip.ipv4_mapped is not None:
        return True
    return ip.is_global and not ip.is_multicast


def resolve_public(host, port, allow_loopback):
    """One address of `host` to connect to; every address it resolves to must be allowed, so
    a name cannot smuggle a private address in beside a public one."""
    try:
        infos = socket.getaddrinfo(host, port, type=socket.SOCK_STREAM)
    except (socket.gaierror, UnicodeError, ValueError) as e:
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


class _Deadline:
    """Cuts the connection in hand when the whole fetch has taken too long, so that a server
    sending a byte now and then cannot hold a request past FETCH_TOTAL_S."""

    def __init__(self, seconds):
        self._lock = threading.Lock()
        self._conn = None
        self.passed = False
        self._timer = threading.Timer(seconds, self._cut)
        self._timer.daemon = True
        self._timer.start()

    def watch(self, conn):
        with self._lock:
            self._conn = conn
            if self.passed:
                self._shut(conn)

    def _cut(self):
        with self._lock:
            self.passed = True
            if self._conn is not None:
                self._shut(self._conn)

    @staticmethod
    def _shut(conn):
        sock = getattr(conn, "sock", None)
        if sock is not None:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cancel(self):
        self._timer.cancel()


def fetch_page(url, allow_loopback=False, limit=MAX_PAGE_BYTES, total_s=FETCH_TOTAL_S):
    """(final address, body bytes, charset or None) of an HTML page; raises Refused."""
    deadline = _Deadline(total_s)
    late = Refused(504, "the page did not arrive within %d s" % total_s)
    try:
        fetched = _fetch(url, allow_loopback, limit, deadline)
    except Refused:
        if deadline.passed:
            raise late
        raise
    finally:
        deadline.cancel()
    # A cut connection may read as a short page rather than fail.
    if deadline.passed:
        raise late
    return fetched


def _fetch(url, allow_loopback, limit, deadline):
    for _ in range(MAX_REDIRECTS + 1):
        try:
            parts = urlsplit(url)
            hostname = parts.hostname
        except ValueError:
            raise Refused(400, "the address is malformed")
        if parts.scheme not in ("http", "https") or not hostname:
            raise Refused(400, "only http and https pages can be translated")
        if any(ord(c) < 0x21 or c in "%\\" for c in hostname):
            raise Refused(400, "the address has an invalid host name")
        try:
            port = parts.port or (443 if parts.scheme == "https" else 80)
        except ValueError:
            raise Refused(400, "the address has an invalid port")
        address = resolve_public(hostname, port, allow_loopback)
        kind = _PinnedHTTPSConnection if parts.scheme == "https" else _PinnedHTTPConnection
        conn = kind(hostname, port, address, FETCH_TIMEOUT_S)
        path = (parts.path or "/") + ("?" + parts.query if parts.query else "")
        try:
            conn.connect()
            deadline.watch(conn)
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
