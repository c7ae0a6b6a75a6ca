"""Tests of the stand-in Voxen server, run as the application runs it: the script on a free
loopback port with a temporary data folder and a key in its environment."""

import hashlib
import hmac
import http.client
import json
import os
import re
import signal
import socket
import stat
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
SCRIPT = os.path.join(REPO, "resources", "ov-voxen")
PAGE_ADDRESS = os.path.join(REPO, "app", "native", "context", "page_address.hpp")

KEY = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"
ORIGIN = "orvane://localhost"
GOOD_SETTINGS = {
    "mode": "self", "selfNotes": True, "languages": ["fr", "zh-hant"], "sentNotes": True,
    "sentLanguages": ["en", "de", "es"], "smsEnabled": False, "voicemailEnabled": True, "voicemailWA": False,
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Running:
    """The script serving on a free port; its standard error is kept in a file."""

    def __init__(self, folder, key=KEY, port=None):
        self.port = port or free_port()
        self.folder = folder
        self.err = tempfile.TemporaryFile()
        env = dict(os.environ, OV_VOXEN_KEY=key)
        self.process = subprocess.Popen([SCRIPT, "--port", str(self.port), "--data-dir", folder],
                                        env=env, stderr=self.err, stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError("the server did not start: " + self.stderr())
                time.sleep(0.05)

    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode("utf-8", "replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=30)

    def request(self, method, path, body=None, headers=None, key=KEY, host=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        all_headers = {"Host": host or "127.0.0.1:%d" % self.port}
        if key is not None:
            all_headers["Authorization"] = "Bearer " + key
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode("utf-8")
            all_headers["Content-Type"] = "application/json"
        all_headers.update(headers or {})
        try:
            conn.request(method, path, body=body, headers=all_headers)
            reply = conn.getresponse()
            data = reply.read()
            try:
                value = json.loads(data.decode("utf-8")) if data else None
            except ValueError:
                value = data
            return reply.status, value, {k.lower(): v for k, v in reply.getheaders()}
        finally:
            conn.close()


class VoxenServerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.folder = os.path.join(self.tmp.name, "voxen")
        self.server = Running(self.folder)

    def tearDown(self):
        self.server.stop()
        self.tmp.cleanup()

    def stored(self):
        status, value, _ = self.server.request("GET", "/v1/status")
        self.assertEqual(status, 200)
        return value

    def test_hello_proves_the_key_without_it(self):
        for nonce in ("abc", "0123456789abcdef0123456789abcdef"):
            status, value, _ = self.server.request("GET", "/v1/hello?nonce=" + nonce, key=None)
            self.assertEqual(status, 200)
            self.assertEqual(value, {"hmac": hmac.new(KEY.encode(), nonce.encode(), hashlib.sha256).hexdigest()})
            self.assertNotIn(KEY, json.dumps(value))
        for bad in ("", "a%20b", "x" * 129):
            self.assertEqual(self.server.request("GET", "/v1/hello?nonce=" + bad, key=None)[0], 400, bad)

    def test_status_before_anything_is_stored(self):
        self.assertEqual(self.stored(), {"settings": {}, "count": 0})

    def test_linking_is_refused_at_once_and_changes_nothing(self):
        for channel, name in (("whatsapp", "WhatsApp"), ("telegram", "Telegram")):
            status, value, _ = self.server.request("POST", "/v1/link/" + channel, {})
            self.assertEqual(status, 503)
            self.assertEqual(value, {"error": "no network: %s cannot be linked from this computer" % name})
            self.assertEqual(self.server.request("POST", "/v1/unlink/" + channel, {})[:2], (200, {}))
        self.assertEqual(self.stored(), {"settings": {}, "count": 0})

    def test_chats_take_the_key_in_the_header_or_the_query(self):
        self.assertEqual(self.server.request("GET", "/v1/chats")[:2], (200, {"chats": []}))
        self.assertEqual(self.server.request("GET", "/v1/chats?key=" + KEY, key=None)[:2], (200, {"chats": []}))

    def test_every_key_form_on_every_path(self):
        paths = [("GET", "/v1/status", None), ("POST", "/v1/link/whatsapp", {}),
                 ("POST", "/v1/unlink/telegram", {}), ("POST", "/v1/settings", GOOD_SETTINGS),
                 ("GET", "/v1/chats", None)]
        forms = [
            ("no key", None, ""),
            ("empty key", "", ""),
            ("wrong key", KEY[:-1] + "1", ""),
            ("key of another length", KEY + "0", ""),
            ("right key in the query", None, "?key=" + KEY),
            ("wrong key in the query", None, "?key=nope"),
            ("empty key in the query", None, "?key="),
        ]
        for method, path, body in paths:
            for name, key, query in forms:
                expected = 200 if path == "/v1/chats" and query == "?key=" + KEY else 401
                status, value, _ = self.server.request(method, path + query, body, key=key)
                self.assertEqual(status, expected, "%s %s with %s" % (method, path, name))
                if status == 401:
                    self.assertIsInstance(value.get("error"), str)
        self.assertEqual(self.stored()["settings"], {})

    def test_settings_are_kept_owner_only_and_survive_a_restart(self):
        self.assertEqual(self.server.request("POST", "/v1/settings", GOOD_SETTINGS)[:2], (200, {}))
        path = os.path.join(self.folder, "settings.json")
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(self.folder).st_mode), 0o700)
        self.assertEqual(self.stored(), {"settings": GOOD_SETTINGS, "count": 0})
        self.assertEqual(os.listdir(self.folder), ["settings.json"], "no temporary file is left")

        self.server.stop()
        self.server = Running(self.folder)
        self.assertEqual(self.stored()["settings"], GOOD_SETTINGS)

    def test_bad_input_changes_nothing_and_the_next_request_is_served(self):
        self.assertEqual(self.server.request("POST", "/v1/settings", GOOD_SETTINGS)[0], 200)
        json_type = {"Content-Type": "application/json"}
        cases = [
            ("unknown channel", "POST", "/v1/link/signal", {}, {}, 404, None),
            ("unknown path", "GET", "/v1/nothing", None, {}, 404, None),
            ("wrong method", "GET", "/v1/settings", None, {}, 405, None),
            ("wrong method on link", "GET", "/v1/link/whatsapp", None, {}, 405, None),
            ("PUT", "PUT", "/v1/settings", b"{}", json_type, 405, None),
            ("not JSON typed", "POST", "/v1/settings", b"{}", {"Content-Type": "text/plain"}, 415, None),
            ("no type", "POST", "/v1/unlink/whatsapp", b"{}", {}, 415, None),
            ("not UTF-8", "POST", "/v1/settings", b'{"mode": "\xff"}', json_type, 400, None),
            ("not JSON", "POST", "/v1/settings", b"{mode", json_type, 400, None),
            ("an array", "POST", "/v1/settings", b"[]", json_type, 400, None),
            ("too big", "POST", "/v1/settings", b"{" + b" " * (64 * 1024) + b"}", json_type, 413, None),
            ("unknown member", "POST", "/v1/settings", {"colour": "red"}, {}, 400, "colour"),
            ("mode", "POST", "/v1/settings", {"mode": "loud"}, {}, 400, "mode"),
            ("boolean as text", "POST", "/v1/settings", {"voicemailWA": "yes"}, {}, 400, "voicemailWA"),
            ("boolean as number", "POST", "/v1/settings", {"smsEnabled": 1}, {}, 400, "smsEnabled"),
            ("languages not a list", "POST", "/v1/settings", {"languages": "fr"}, {}, 400, "languages"),
            ("upper-case code", "POST", "/v1/settings", {"languages": ["FR"]}, {}, 400, "languages"),
            ("code with a digit", "POST", "/v1/settings", {"languages": ["f1"]}, {}, 400, "languages"),
            ("four spoken", "POST", "/v1/settings", {"sentLanguages": ["en", "fr", "de", "es"]}, {}, 400,
             "sentLanguages"),
            ("foreign Host", "GET", "/v1/status", None, {"Host": "voxen.example:%d" % self.server.port}, 403, None),
            ("Host on another port", "GET", "/v1/status", None, {"Host": "127.0.0.1:1"}, 403, None),
            ("foreign Origin", "GET", "/v1/status", None, {"Origin": "https://evil.example"}, 403, None),
        ]
        for name, method, path, body, headers, expected, member in cases:
            status, value, _ = self.server.request(method, path, body, headers=headers)
            self.assertEqual(status, expected, name)
            self.assertIsInstance(value, dict, name)
            self.assertIsInstance(value.get("error"), str, name)
            if member:
                self.assertIn(member, value["error"], name)
            self.assertEqual(self.stored()["settings"], GOOD_SETTINGS, "after " + name)

    def test_the_page_origin_alone_is_served_across_origins(self):
        with open(PAGE_ADDRESS, encoding="utf-8") as f:
            page_origin = re.search(r'page_origin = "([^"]+)"', f.read()).group(1)
        self.assertEqual(page_origin, ORIGIN)

        status, _, headers = self.server.request("OPTIONS", "/v1/status", key=None, headers={
            "Origin": ORIGIN, "Access-Control-Request-Method": "GET",
            "Access-Control-Request-Headers": "authorization"})
        self.assertEqual(status, 204)
        self.assertEqual(headers.get("access-control-allow-origin"), ORIGIN)
        self.assertEqual(headers.get("access-control-allow-methods"), "GET, POST")
        self.assertEqual(headers.get("access-control-allow-headers"), "Authorization, Content-Type")
        self.assertEqual(self.server.request("OPTIONS", "/v1/status", key=None,
                                             headers={"Origin": "https://evil.example"})[0], 403)

        _, _, headers = self.server.request("GET", "/v1/status", headers={"Origin": ORIGIN})
        self.assertEqual(headers.get("access-control-allow-origin"), ORIGIN)
        _, _, headers = self.server.request("POST", "/v1/link/whatsapp", {}, headers={"Origin": ORIGIN})
        self.assertEqual(headers.get("access-control-allow-origin"), ORIGIN, "errors are readable by the page")
        _, _, headers = self.server.request("GET", "/v1/status")
        self.assertNotIn("access-control-allow-origin", headers)

    def test_a_silent_client_does_not_hold_up_others_and_is_dropped(self):
        silent = socket.create_connection(("127.0.0.1", self.server.port))
        try:
            silent.sendall(b"GET /v1/status HTTP/1.1\r\n")
            self.assertEqual(self.server.request("GET", "/v1/chats")[0], 200)
            silent.settimeout(30)
            # The server closes the connection once its read time-out has run out, unanswered.
            self.assertEqual(silent.recv(1024 * 64), b"")
        finally:
            silent.close()
        self.assertEqual(self.server.request("GET", "/v1/chats")[0], 200)

    def test_no_query_string_reaches_standard_error(self):
        self.server.request("GET", "/v1/hello?nonce=n0nce4711", key=None)
        self.server.request("GET", "/v1/chats?key=" + KEY, key=None)
        self.server.request("GET", "/v1/status?key=" + KEY)
        self.server.stop()
        log = self.server.stderr()
        self.assertIn("/v1/chats", log)
        for secret in ("n0nce4711", KEY, "key="):
            self.assertNotIn(secret, log)

    def test_sigterm_ends_it_promptly(self):
        started = time.monotonic()
        self.server.process.send_signal(signal.SIGTERM)
        self.server.process.wait(timeout=30)
        self.assertLess(time.monotonic() - started, 2)


class VoxenStartTest(unittest.TestCase):
    def run_script(self, args, key=KEY):
        env = dict(os.environ)
        env.pop("OV_VOXEN_KEY", None)
        if key is not None:
            env["OV_VOXEN_KEY"] = key
        return subprocess.run([SCRIPT] + args, env=env, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)

    def test_refuses_to_start_without_what_it_needs(self):
        with tempfile.TemporaryDirectory() as tmp:
            blocker = os.path.join(tmp, "a-file")
            open(blocker, "w").close()
            port = str(free_port())
            folder = os.path.join(tmp, "voxen")
            cases = [
                ("no arguments", [], KEY),
                ("no data folder", ["--port", port], KEY),
                ("no port", ["--data-dir", folder], KEY),
                ("port not a number", ["--port", "x", "--data-dir", folder], KEY),
                ("no key", ["--port", port, "--data-dir", folder], None),
                ("empty key", ["--port", port, "--data-dir", folder], ""),
                ("folder under a file", ["--port", port, "--data-dir", os.path.join(blocker, "voxen")], KEY),
            ]
            for name, args, key in cases:
                done = self.run_script(args, key)
                self.assertEqual(done.returncode, 2, name)
                self.assertEqual(len(done.stderr.decode().strip().splitlines()), 1, name)
                self.assertEqual(done.stdout, b"", name)
            self.assertFalse(os.path.exists(folder), "nothing is created without a key")


if __name__ == "__main__":
    unittest.main()
