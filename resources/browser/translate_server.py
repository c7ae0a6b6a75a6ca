#!/usr/bin/python3
"""Orvane's local page-translation server.

Listens on 127.0.0.1:8766 and serves two kinds of requests:

  GET  /website?tl=CODE&url=ADDRESS
       fetches the page, translates its visible text into CODE and answers the page with the
       translation in place; its links lead through this server again.
  POST /translate   {"tl": CODE, "texts": [...]}  ->  {"texts": [...]}
       translates a list of strings for the browser extension.

Every translation goes through `ov translate`, so the engine chosen in the application applies.

Only the standard library is used. The server fetches public http(s) addresses only: anything
that resolves to loopback, private, link-local or otherwise non-global addresses is refused, so
a page cannot make it reach into the user's machine or network.
"""

import html
import json
import os
import re
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

sys.path.insert(1, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "scripts"))

from ov_batches import TranslateFailed, translate_texts  # noqa: E402
from ov_switches import test_switch  # noqa: E402
from page_fetch import Refused, decode_page, fetch_page  # noqa: E402
from page_rewrite import translate_page  # noqa: E402

DEFAULT_PORT = 8766
# Tests run the server on a free port of their own and fetch pages that they serve on loopback.
PORT_ENV = "OV_TEST_TRANSLATE_PORT"
LOOPBACK_ENV = "OV_TEST_FETCH_LOOPBACK"

MAX_REQUEST_BYTES = 1024 * 1024
MAX_TEXTS = 1000
LANG_CODE = re.compile(r"^[a-z]{2,3}(-[a-z]{2,8})*$")


def server_port():
    value = (test_switch(PORT_ENV) or "").strip()
    if value.isdigit() and 0 < int(value) < 65536:
        return int(value)
    return DEFAULT_PORT


def loopback_allowed():
    return test_switch(LOOPBACK_ENV) == "1"


def allowed_hosts(port):
    return {"127.0.0.1:%d" % port, "localhost:%d" % port}


def _error_page(message):
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Orvane</title></head>"
            "<body><p>%s</p></body></html>" % html.escape(message))


class Handler(BaseHTTPRequestHandler):
    server_version = "OrvaneTranslate/1.0"
    protocol_version = "HTTP/1.1"
    timeout = 60

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def _send(self, status, body, ctype, extra=None):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        # One request per connection: a refused request may leave its body unread.
        self.send_header("Connection", "close")
        self.close_connection = True
        self.end_headers()
        self.wfile.write(data)

    def _host_ok(self):
        if self.headers.get("Host") in allowed_hosts(self.server.server_address[1]):
            return True
        self._send(403, _error_page("forbidden host"), "text/html; charset=utf-8")
        return False

    def do_GET(self):
        if not self._host_ok():
            return
        parts = urlsplit(self.path)
        if parts.path != "/website":
            self._send(404, _error_page("not found"), "text/html; charset=utf-8")
            return
        query = parse_qs(parts.query)
        target = (query.get("tl") or ["en"])[0].strip().lower() or "en"
        url = (query.get("url") or [""])[0].strip()
        try:
            if not LANG_CODE.match(target):
                raise Refused(400, "invalid target language: %s" % target)
            if not url:
                raise Refused(400, "no URL")
            final, body, charset = fetch_page(url, loopback_allowed())
            link_base = "http://" + self.headers.get("Host")
            page = translate_page(decode_page(body, charset), final, link_base, target)
        except Refused as e:
            self._send(e.status, _error_page(str(e)), "text/html; charset=utf-8")
            return
        except TranslateFailed as e:
            self._send(502, _error_page("could not translate the page: %s" % e), "text/html; charset=utf-8")
            return
        self._send(200, page, "text/html; charset=utf-8", {
            "Content-Security-Policy": "script-src 'none'; object-src 'none'",
            "Referrer-Policy": "no-referrer",
        })

    def do_POST(self):
        if not self._host_ok():
            return
        if urlsplit(self.path).path != "/translate":
            self._send(404, json.dumps({"error": "not found"}), "application/json")
            return
        try:
            texts, target = self._read_translate_request()
        except Refused as e:
            self._send(e.status, json.dumps({"error": str(e)}), "application/json")
            return
        segments = [" ".join(t.split()) for t in texts]
        mapping, error = translate_texts(segments, target)
        if any(segments) and not mapping and error:
            self._send(502, json.dumps({"error": error}), "application/json")
            return
        out = [mapping.get(s, t) for s, t in zip(segments, texts)]
        self._send(200, json.dumps({"texts": out}, ensure_ascii=False), "application/json; charset=utf-8")

    def _read_translate_request(self):
        # Web pages may send simple cross-site requests here; only the extension (which has this
        # server among its host permissions) and clients without an Origin get an answer.
        origin = self.headers.get("Origin")
        if origin is not None and not origin.startswith("chrome-extension://"):
            raise Refused(403, "forbidden origin")
        ctype = self.headers.get("Content-Type", "").split(";", 1)[0].strip().lower()
        if ctype != "application/json":
            raise Refused(415, "expected application/json")
        length = self.headers.get("Content-Length", "")
        if not length.isdigit():
            raise Refused(411, "missing Content-Length")
        if int(length) > MAX_REQUEST_BYTES:
            raise Refused(413, "request too large")
        try:
            request = json.loads(self.rfile.read(int(length)).decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            raise Refused(400, "invalid JSON")
        if not isinstance(request, dict):
            raise Refused(400, "expected a JSON object")
        target = request.get("tl")
        texts = request.get("texts")
        if not isinstance(target, str) or not LANG_CODE.match(target):
            raise Refused(400, "invalid target language")
        if not isinstance(texts, list) or not all(isinstance(t, str) for t in texts):
            raise Refused(400, "texts must be a list of strings")
        if len(texts) > MAX_TEXTS:
            raise Refused(413, "too many texts")
        return texts, target


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    port = server_port()
    try:
        server = Server(("127.0.0.1", port), Handler)
    except OSError as e:
        print("translate_server: cannot listen on 127.0.0.1:%d: %s" % (port, e.strerror), file=sys.stderr)
        return 1
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
