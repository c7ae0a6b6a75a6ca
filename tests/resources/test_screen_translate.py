"""Tests of the screen overlay's request handling (no area is marked: these end before that)."""

import os
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "scripts", "screen_translate.py"))
sys.path.insert(0, os.path.dirname(SCRIPT))

import screen_translate  # noqa: E402


def run(stdin, env=None):
    done = subprocess.run([sys.executable, "-B", SCRIPT, "--wait"], input=stdin, capture_output=True,
                          env=dict(os.environ, **(env or {})), timeout=60)
    return done.returncode, done.stdout


class RequestTest(unittest.TestCase):
    def test_end_of_input_while_waiting_ends_at_once_without_output(self):
        self.assertEqual(run(b""), (0, b""))

    def test_bad_lines_and_targets_end_with_status_1(self):
        for line in [b"nonsense\n", b"[\"fr\"]\n", b"[\"fr\",\"x\"]\n", b"[1,2]\n", b"[\"--x\",5]\n", b"[\"f r\",5]\n"]:
            with self.subTest(line=line):
                self.assertEqual(run(line), (1, b""))

    def test_a_null_target_takes_the_stored_picture_language(self):
        import tempfile
        with tempfile.TemporaryDirectory() as home:
            os.environ["HOME"] = home
            self.assertEqual(screen_translate.parse_request("[null,5]"), "en")
            os.makedirs(os.path.join(home, ".config", "orvane"))
            with open(os.path.join(home, ".config", "orvane", "settings.json"), "w") as f:
                f.write('{"picture_lang": "fr"}')
            self.assertEqual(screen_translate.parse_request("[null,5]"), "fr")
            self.assertEqual(screen_translate.parse_request("[\"zh-tw\",5]"), "zh-tw")


if __name__ == "__main__":
    unittest.main()
