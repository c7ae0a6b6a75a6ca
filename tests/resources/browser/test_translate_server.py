"""Tests of the page-translation server: page rewriting, batching, and the live server's
refusals, with a stand-in `ov` that upper-cases what it is given."""

import hashlib
import hmac
import http.client
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from urllib.parse import quote

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", "..", "..", "resources", "browser"))
SCRIPT = os.path.join(SOURCE, "translate_server.py")
sys.path.insert(0, SOURCE)

import ov_batches  # noqa: E402
import page_fetch  # noqa: E402
import page_rewrite  # noqa: E402
import translate_server as ts  # noqa: E402

FAKE_OV = """#!/usr/bin/python3
import os, sys
with open(os.environ["FAKE_OV_LOG"], "a") as log:
    log.write(repr(sys.argv[1:]) + "\\n")
if os.environ.get("FAKE_OV_FAIL"):
    sys.stderr.write("ov: " + os.environ["FAKE_OV_FAIL"] + "\\n")
    sys.exit(1)
sys.stdout.write(sys.stdin.read().upper() + "\\n")
"""


def upper(text, target):
    return text.upper()


class Counting:
    """A translate function that counts its calls and answers through `answer`."""

    def __init__(self, answer):
        self.answer = answer
        self.calls = 0
        self.lock = threading.Lock()

    def __call__(self, text, target):
        with self.lock:
            self.calls += 1
        return self.answer(text, target)


class PageRewritingTest(unittest.TestCase):
    def render(self, markup, page="https://site.example/dir/page.html"):
        return page_rewrite.translate_page(markup, page, "http://127.0.0.1:8766", "fr", upper)

    def test_visible_text_is_translated_and_markup_kept(self):
        out = self.render(
            "<!DOCTYPE html><html><head><title>A title</title>"
            "<style>p > a { color: red }</style></head>"
            "<body><p class=\"x\">Fish &amp; chips <b>today</b></p>"
            "<pre>keep this</pre><code>and this</code><p>42</p></body></html>")
        self.assertIn("<title>A TITLE</title>", out)
        self.assertIn("<style>p > a { color: red }</style>", out)
        self.assertIn("<p class=\"x\">FISH &amp; CHIPS <b>TODAY</b></p>", out)
        self.assertIn("<pre>keep this</pre><code>and this</code><p>42</p>", out)

    def test_scripts_are_removed(self):
        out = self.render("<html><body><p>Hi there</p><script>if (a < b) alert('x')</script>"
                          "<script src=\"x.js\"></script></body></html>")
        self.assertNotIn("script", out)
        self.assertNotIn("alert", out)
        self.assertIn("<p>HI THERE</p>", out)

    def test_base_points_at_the_page_after_head_or_doctype(self):
        cases = [
            ("<!DOCTYPE html><html><head><meta charset=utf-8></head><body>x</body></html>",
             "<head><base href=\"https://site.example/dir/page.html\"><meta"),
            ("<!DOCTYPE html><p>Words</p>",
             "<!DOCTYPE html><base href=\"https://site.example/dir/page.html\"><p>"),
            ("<p>Words</p>", "<base href=\"https://site.example/dir/page.html\"><p>"),
            ("<head><base href=\"/root/\"></head><a href=\"x\">Go</a>",
             "<head><base href=\"https://site.example/root/\"></head>"),
        ]
        for markup, expected in cases:
            with self.subTest(markup=markup):
                self.assertIn(expected, self.render(markup))

    def test_links_lead_through_the_server(self):
        proxy = "http://127.0.0.1:8766/website?tl=fr&amp;url="
        cases = [
            ("other.html", proxy + "https%3A%2F%2Fsite.example%2Fdir%2Fother.html"),
            ("/top?q=1&amp;r=2", proxy + "https%3A%2F%2Fsite.example%2Ftop%3Fq%3D1%26r%3D2"),
            ("//cdn.example/a", proxy + "https%3A%2F%2Fcdn.example%2Fa"),
            ("http://plain.example/x#part", proxy + "http%3A%2F%2Fplain.example%2Fx#part"),
            ("#section", proxy + "https%3A%2F%2Fsite.example%2Fdir%2Fpage.html#section"),
            ("mailto:a@b.example", "mailto:a@b.example"),
            ("javascript:void(0)", "javascript:void(0)"),
        ]
        for href, expected in cases:
            with self.subTest(href=href):
                out = self.render("<p><a title=\"t\" href=\"%s\">Link text</a></p>" % href)
                self.assertIn("href=\"%s\"" % expected, out)
                self.assertIn(">LINK TEXT</a>", out)

    def test_nothing_translated_is_an_error_only_when_the_engine_failed(self):
        def failing(text, target):
            raise ov_batches.TranslateFailed("model unreachable")
        with self.assertRaisesRegex(ov_batches.TranslateFailed, "model unreachable"):
            page_rewrite.translate_page("<p>Hello</p>", "https://a.example/", "http://127.0.0.1:8766", "fr", failing)
        out = page_rewrite.translate_page("<p>123</p>", "https://a.example/", "http://127.0.0.1:8766", "fr", failing)
        self.assertIn("<p>123</p>", out)


class BatchingTest(unittest.TestCase):
    texts = ["Segment number %d" % i for i in range(30)]

    def test_a_model_that_keeps_paragraphs_needs_one_call_per_batch(self):
        translate = Counting(upper)
        mapping, error = ov_batches.translate_texts(self.texts + self.texts[:5], "fr", translate)
        self.assertIsNone(error)
        self.assertEqual(mapping, {t: t.upper() for t in self.texts})
        self.assertEqual(translate.calls, 1)

    def test_a_model_that_merges_lines_still_maps_each_segment_with_bounded_calls(self):
        translate = Counting(lambda text, target: " ".join(text.upper().split()))
        mapping, _ = ov_batches.translate_texts(self.texts, "fr", translate)
        self.assertEqual(mapping, {t: t.upper() for t in self.texts})
        self.assertLess(translate.calls, 2 * len(self.texts))

    def test_the_call_budget_leaves_the_rest_untranslated(self):
        translate = Counting(lambda text, target: "one answer")
        mapping, _ = ov_batches.translate_texts(self.texts, "fr", translate, max_calls=5)
        self.assertEqual(translate.calls, 5)
        self.assertLess(len(mapping), len(self.texts))

    def test_long_pages_are_cut_into_several_batches(self):
        texts = ["word %d " % i + "x" * 200 for i in range(60)]
        translate = Counting(upper)
        mapping, _ = ov_batches.translate_texts(texts, "fr", translate)
        self.assertEqual(len(mapping), 60)
        self.assertGreater(translate.calls, 1)
        self.assertLessEqual(translate.calls, 60 * 210 // ov_batches.BATCH_CHARS + 2)

    def test_every_answer_is_told_and_the_count_ends_at_every_batch(self):
        texts = ["word %d " % i + "x" * 200 for i in range(60)]  # several batches

        def failing(text, target):
            raise ov_batches.TranslateFailed("model unreachable")

        cases = [
            ("keeps paragraphs", upper, ov_batches.MAX_CALLS_PER_REQUEST),
            ("merges lines", lambda text, target: " ".join(text.upper().split()), ov_batches.MAX_CALLS_PER_REQUEST),
            ("fails", failing, ov_batches.MAX_CALLS_PER_REQUEST),
            ("runs out of calls", lambda text, target: "one answer", 3),
        ]
        for what, answer, max_calls in cases:
            with self.subTest(what):
                translate = Counting(answer)
                told = []
                ov_batches.translate_texts(texts, "fr", translate, max_calls=max_calls,
                                           on_answer=lambda done, total: told.append((done, total)))
                batches = len(list(ov_batches._batches(texts)))
                self.assertGreater(batches, 1)
                self.assertGreaterEqual(len(told), translate.calls)
                self.assertEqual([total for _, total in told], [batches] * len(told))
                self.assertEqual([done for done, _ in told], sorted(done for done, _ in told))
                self.assertEqual(told[-1], (batches, batches))
                self.assertEqual(sum(1 for i, (done, _) in enumerate(told) if done > (told[i - 1][0] if i else 0)),
                                 batches, "each batch is counted once")


class AddressTest(unittest.TestCase):
    def test_only_global_unicast_addresses_are_fetched(self):
        cases = [
            ("93.184.216.34", False, True),
            ("2606:2800:220:1:248:1893:25c8:1946", False, True),
            ("127.0.0.1", False, False),
            ("127.0.0.1", True, True),
            ("::1", True, True),
            ("10.1.2.3", True, False),
            ("172.16.0.1", False, False),
            ("192.168.1.1", False, False),
            ("169.254.169.254", False, False),
            ("100.64.0.1", False, False),
            ("0.0.0.0", False, False),
            ("224.0.0.1", False, False),
            ("fc00::1", False, False),
            ("fe80::1%eth0", False, False),
            ("::ffff:10.0.0.1", False, False),
            ("::ffff:127.0.0.1", True, False),
            # IPv6 forms that carry a private or loopback IPv4 address are refused like it.
            ("::127.0.0.1", False, False),
            ("::10.0.0.1", False, False),
            ("64:ff9b::10.0.0.1", False, False),
            ("64:ff9b::127.0.0.1", False, False),
            ("2002:a00:1::1", False, False),
            ("2002:7f00:1::1", False, False),
            ("2001:0:4136:e378:8000:63bf:f5ff:fffe", False, False),  # Teredo to 10.0.0.1
            ("not an address", False, False),
        ]
        for address, loopback, allowed in cases:
            with self.subTest(address=address, loopback=loopback):
                self.assertEqual(page_fetch.address_allowed(address, loopback), allowed)


class TestSwitchTest(unittest.TestCase):
    """The server's port switch follows the build's choice that the application passes on."""

    def port_seen(self, overrides):
        code = "import translate_server as ts; print(ts.server_port()); print(ts.server_port())"
        env = {"PATH": "/usr/bin:/bin", "PYTHONDONTWRITEBYTECODE": "1", ts.PORT_ENV: "4321"}
        if overrides is not None:
            env["OV_TEST_OVERRIDES"] = overrides
        done = subprocess.run(["/usr/bin/python3", "-c", code], cwd=SOURCE, env=env, capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.split(), done.stderr

    def test_switch_takes_effect_only_when_the_build_allows_it(self):
        self.assertEqual(self.port_seen("1"), (["4321", "4321"], "orvane: test switch %s in effect\n" % ts.PORT_ENV))
        for overrides in ("0", None, "yes"):
            with self.subTest(overrides=overrides):
                self.assertEqual(self.port_seen(overrides), (["8766", "8766"], ""))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Site:
    """A small web site on loopback that records the paths asked for."""

    def __init__(self, pages):
        self.pages = pages
        self.asked = []
        site = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.asked.append(self.path)
                status, headers, body = site.pages.get(self.path, (404, {}, b"missing"))
                self.send_response(status)
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                try:
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the reader stopped early, as a size limit does

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class LiveServerTest(unittest.TestCase):
    loopback = True

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="orvane-ts-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        bin_dir = os.path.join(self.tmp, "bin")
        os.mkdir(bin_dir)
        ov = os.path.join(bin_dir, "ov")
        with open(ov, "w") as f:
            f.write(FAKE_OV)
        os.chmod(ov, 0o755)
        self.log = os.path.join(self.tmp, "ov.log")
        self.port = free_port()
        env = {
            "HOME": self.tmp,
            "PATH": bin_dir + ":/usr/bin:/bin",
            "FAKE_OV_LOG": self.log,
            ts.PORT_ENV: str(self.port),
            # What the application tells the scripts of a build that honours test switches.
            "OV_TEST_OVERRIDES": "1",
            ts.SECRET_ENV: "ab" * 32,
            "PYTHONDONTWRITEBYTECODE": "1",
        }
        if self.loopback:
            env[ts.LOOPBACK_ENV] = "1"
        env.update(self.extra_env())
        self.server = subprocess.Popen(["/usr/bin/python3", SCRIPT], env=env)
        self.addCleanup(self.stop_server)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.1).close()
                break
            except OSError:
                time.sleep(0.05)
        else:
            self.fail("the server did not come up")
        self.site = Site({
            "/page": (200, {"Content-Type": "text/html; charset=utf-8"},
                      b"<html><body><p>Hello world</p></body></html>"),
            "/latin1": (200, {"Content-Type": "text/html; charset=iso-8859-1"},
                        "<p>Caf\u00e9 ouvert</p>".encode("iso-8859-1")),
            "/jump": (302, {"Location": "http://10.0.0.1/inside"}, b""),
            "/hop": (301, {"Location": "/page"}, b""),
            "/big": (200, {"Content-Type": "text/html"}, b"<p>" + b"a" * (page_fetch.MAX_PAGE_BYTES + 1)),
            "/image": (200, {"Content-Type": "image/png"}, b"\x89PNG"),
            "/badlink": (200, {"Content-Type": "text/html"},
                         b'<p>Hello world</p><a href="http://[::1/x">broken</a><a href="/page">fine</a>'),
        })
        self.addCleanup(self.site.close)

    def extra_env(self):
        return {}

    def stop_server(self):
        self.server.terminate()
        self.server.wait(10)

    def request(self, method, path, host=None, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        if host is not None:
            conn.putheader("Host", host)
        for name, value in (headers or {}).items():
            conn.putheader(name, value)
        if body is not None:
            conn.putheader("Content-Length", str(len(body)))
        conn.endheaders(body)
        response = conn.getresponse()
        data = response.read().decode("utf-8", "replace")
        conn.close()
        return response.status, data

    def website(self, url, tl="fr", host=None):
        path = "/website?tl=%s&url=%s" % (tl, quote(url, safe=""))
        return self.request("GET", path, "127.0.0.1:%d" % self.port if host is None else host)

    def translate(self, payload, headers=None):
        all_headers = {"Content-Type": "application/json"}
        all_headers.update(headers or {})
        return self.request("POST", "/translate", "127.0.0.1:%d" % self.port,
                            json.dumps(payload).encode("utf-8"), all_headers)

    def ov_calls(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().splitlines()


class ServingTest(LiveServerTest):
    def test_answers_only_its_own_host_names(self):
        port = self.port
        cases = [
            ("127.0.0.1:%d" % port, 200),
            ("localhost:%d" % port, 200),
            ("evil.example:%d" % port, 403),
            ("127.0.0.1", 403),
            ("localhost", 403),
            ("127.0.0.1:%d" % (port + 1), 403),
            ("localhost.evil.example:%d" % port, 403),
            ("", 403),
        ]
        for host, status in cases:
            with self.subTest(host=host):
                got, _ = self.website(self.site.url("/page"), host=host)
                self.assertEqual(got, status)
        got, _ = self.request("GET", "/website?tl=fr&url=x")  # no Host header at all
        self.assertEqual(got, 403)

    def test_translates_a_page_through_ov(self):
        status, body = self.website(self.site.url("/page"), tl="de")
        self.assertEqual(status, 200)
        self.assertIn("<p>HELLO WORLD</p>", body)
        self.assertIn("['translate', '--to', 'de', '-']", self.ov_calls())

    def test_follows_redirects_and_decodes_the_declared_charset(self):
        status, body = self.website(self.site.url("/hop"))
        self.assertEqual(status, 200)
        self.assertIn("HELLO WORLD", body)
        status, body = self.website(self.site.url("/latin1"))
        self.assertEqual(status, 200)
        self.assertIn("CAF\u00c9 OUVERT", body)

    def test_refusals(self):
        cases = [
            ("/website?tl=fr&url=" + quote(self.site.url("/jump"), safe=""), 403, "not a public address"),
            ("/website?tl=fr&url=" + quote(self.site.url("/big"), safe=""), 502, "larger than 5 MiB"),
            ("/website?tl=fr&url=" + quote(self.site.url("/image"), safe=""), 415, "not a web page"),
            ("/website?tl=fr&url=" + quote("file:///etc/passwd", safe=""), 400, "only http and https"),
            ("/website?tl=fr&url=", 400, "no URL"),
            ("/website?tl=--help&url=" + quote(self.site.url("/page"), safe=""), 400, "invalid target"),
            ("/elsewhere", 404, "not found"),
        ]
        for path, status, message in cases:
            with self.subTest(path=path):
                got, body = self.request("GET", path, "127.0.0.1:%d" % self.port)
                self.assertEqual(got, status)
                self.assertIn(message, body)
        self.assertEqual(self.ov_calls(), [])

    def test_translates_texts_for_the_extension(self):
        status, body = self.translate({"tl": "es", "texts": ["Good  morning", "", "Good morning"]},
                                      {"Origin": "chrome-extension://abcdefghijklmnop"})
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body), {"texts": ["GOOD MORNING", "", "GOOD MORNING"]})
        self.assertEqual(len(self.ov_calls()), 1)

    def test_refuses_translation_requests_from_web_pages_and_malformed_ones(self):
        cases = [
            ({"Origin": "https://evil.example"}, {"tl": "fr", "texts": ["x"]}, 403),
            ({"Origin": "null"}, {"tl": "fr", "texts": ["x"]}, 403),
            ({"Content-Type": "text/plain"}, {"tl": "fr", "texts": ["x"]}, 415),
            ({}, {"tl": "--to", "texts": ["x"]}, 400),
            ({}, {"tl": "fr", "texts": "x"}, 400),
            ({}, {"tl": "fr", "texts": ["x"] * (ts.MAX_TEXTS + 1)}, 413),
        ]
        for headers, payload, status in cases:
            with self.subTest(headers=headers, payload=str(payload)[:40]):
                got, _ = self.translate(payload, headers)
                self.assertEqual(got, status)
        self.assertEqual(self.ov_calls(), [])


class HostileInputTest(LiveServerTest):
    def test_every_request_gets_an_answer(self):
        host = "127.0.0.1:%d" % self.port
        deep = ("[" * 100000 + "]" * 100000).encode()
        cases = [
            ("website", lambda: self.website("http://[::1/"), 400),
            ("NUL in host", lambda: self.website("http://127.0.0.1%00.evil/"), 400),
            ("lone surrogate", lambda: self.translate({"tl": "fr", "texts": ["a \ud800 b"]}), 200),
            ("deep JSON", lambda: self.request("POST", "/translate", host, deep,
                                               {"Content-Type": "application/json"}), 400),
        ]
        for name, send, status in cases:
            with self.subTest(name):
                self.assertEqual(send()[0], status)
        # And it still serves.
        self.assertEqual(self.website(self.site.url("/page"))[0], 200)

    def test_one_malformed_link_is_skipped(self):
        status, body = self.website(self.site.url("/badlink"))
        self.assertEqual(status, 200)
        self.assertIn("HELLO WORLD", body)
        self.assertIn("url=" + quote(self.site.url("/page"), safe=""), body)

    def test_health_proves_the_secret_without_showing_it(self):
        host = "127.0.0.1:%d" % self.port
        nonce = "0123456789abcdef"
        status, body = self.request("GET", "/health?nonce=" + nonce, host)
        self.assertEqual(status, 200)
        expected = hmac.new(bytes.fromhex("ab" * 32), nonce.encode(), hashlib.sha256).hexdigest()
        self.assertEqual(json.loads(body), {"proof": expected})
        for bad in ["/health", "/health?nonce=xyz", "/health?nonce=" + "a" * 200]:
            with self.subTest(bad):
                self.assertEqual(self.request("GET", bad, host)[0], 404)


class FetchDeadlineTest(unittest.TestCase):
    def test_a_dripping_server_is_cut_off_at_the_total_deadline(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        stop = threading.Event()
        self.addCleanup(stop.set)

        def drip():
            conn, _ = listener.accept()
            with conn:
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n")
                while not stop.wait(0.2):
                    try:
                        conn.sendall(b"a")
                    except OSError:
                        return

        threading.Thread(target=drip, daemon=True).start()
        url = "http://127.0.0.1:%d/" % listener.getsockname()[1]
        with self.assertRaises(page_fetch.Refused) as caught:
            page_fetch.fetch_page(url, allow_loopback=True, total_s=1)
        self.assertEqual(caught.exception.status, 504)


class FailingEngineTest(LiveServerTest):
    def extra_env(self):
        return {"FAKE_OV_FAIL": "model unreachable"}

    def test_the_engine_error_reaches_the_reader(self):
        status, body = self.website(self.site.url("/page"))
        self.assertEqual(status, 502)
        self.assertIn("could not translate the page: ov: model unreachable", body)
        status, body = self.translate({"tl": "fr", "texts": ["Hello"]})
        self.assertEqual(status, 502)
        self.assertEqual(json.loads(body), {"error": "ov: model unreachable"})


class WithoutTestSwitchTest(LiveServerTest):
    loopback = False

    def test_loopback_and_private_addresses_are_refused(self):
        port = self.site.port
        for url in ["http://127.0.0.1:%d/page" % port, "http://localhost:%d/page" % port,
                    "http://[::1]:%d/page" % port, "http://2130706433:%d/page" % port,
                    "http://10.0.0.1/", "http://192.168.0.1/", "http://169.254.169.254/latest"]:
            with self.subTest(url=url):
                status, body = self.website(url)
                self.assertEqual(status, 403)
                self.assertIn("not a public address", body)
        self.assertEqual(self.site.asked, [])


if __name__ == "__main__":
    unittest.main()
