"""Tests of transcribe.py and asr_models.py with the real ffmpeg and PocketSphinx: flite's "slt"
voice says the sentences, ffmpeg turns them into the formats users pick."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPTS = os.path.normpath(os.path.join(HERE, "..", "..", "resources", "scripts"))
TRANSCRIBE = os.path.join(SCRIPTS, "transcribe.py")
ASR_MODELS = os.path.join(SCRIPTS, "asr_models.py")

SENTENCE = "the weather is nice today and we are going to the park"
SECOND = "my brother reads a book in the garden every morning"


def run(script, *args, env=None):
    done = subprocess.run(["/usr/bin/python3", "-B", script] + list(args), capture_output=True, env=env,
                          timeout=300)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def last_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y"] + list(args), check=True, capture_output=True,
                   timeout=120)


def silence(path, seconds):
    """A 16 kHz mono WAV of digital silence (none at all for 0 s)."""
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(16000)
        out.writeframes(b"\0\0" * int(16000 * seconds))


class Transcription(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="orvane-transcribe-test-")
        cls.wav = cls.path("fixture.wav")
        subprocess.run(["flite", "-voice", "slt", "-t", SENTENCE, "-o", cls.wav], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    @classmethod
    def path(cls, name):
        return os.path.join(cls.dir, name)

    def assert_fails(self, args, reason):
        status, out, err = run(TRANSCRIBE, *args)
        self.assertEqual((status, out), (1, ""), err)
        self.assertEqual(last_line(err), reason)

    def test_every_format_is_heard_as_one_line_after_the_language(self):
        ffmpeg("-i", self.wav, "-b:a", "128k", self.path("fixture.mp3"))
        ffmpeg("-i", self.wav, "-c:a", "aac", self.path("fixture.m4a"))
        ffmpeg("-f", "lavfi", "-i", "color=c=navy:s=160x120:r=10:d=10", "-i", self.wav, "-shortest", "-c:v", "mpeg4",
               "-c:a", "aac", self.path("fixture.mp4"))
        for name in ["fixture.wav", "fixture.mp3", "fixture.m4a", "fixture.mp4"]:
            with self.subTest(name):
                status, out, err = run(TRANSCRIBE, self.path(name))
                self.assertEqual(status, 0, err)
                self.assertEqual(err.splitlines()[0], "LANG en")
                self.assertEqual(len(out.splitlines()), 1, out)
                for word in ["weather", "today", "park"]:
                    self.assertIn(word, out)

    def test_two_sentences_with_a_pause_between_make_one_line(self):
        second = self.path("second.wav")
        subprocess.run(["flite", "-voice", "slt", "-t", SECOND, "-o", second], check=True)
        both = self.path("both.wav")
        pause = self.path("pause.wav")
        silence(pause, 3)
        ffmpeg("-i", self.wav, "-i", pause, "-i", second, "-filter_complex", "[0:a][1:a][2:a]concat=n=3:v=0:a=1",
               "-ar", "16000", "-ac", "1", both)
        status, out, err = run(TRANSCRIBE, both, "--lang", "EN-us")
        self.assertEqual(status, 0, err)
        self.assertEqual(len(out.splitlines()), 1, out)
        self.assertIn("weather", out)
        self.assertIn("garden", out)
        self.assertLess(out.index("weather"), out.index("garden"))

    def test_bad_input_gets_one_reason(self):
        quiet = self.path("silence.wav")
        silence(quiet, 3)
        empty = self.path("empty.wav")
        silence(empty, 0)
        text = self.path("notes.mp3")
        with open(text, "w") as f:
            f.write("not sound at all\n")
        silent_video = self.path("silent.mp4")
        ffmpeg("-f", "lavfi", "-i", "color=c=navy:s=160x120:r=10:d=1", "-c:v", "mpeg4", silent_video)
        address = "http://127.0.0.1:9/speech.mp3"
        for args, reason in [
            ([self.wav, "--lang", "fr"], "no speech recogniser for fr on this system"),
            ([self.wav, "--lang", "FR-ca"], "no speech recogniser for FR-ca on this system"),
            ([quiet], "no speech recognised"),
            ([empty], "no speech recognised"),
            ([self.path("gone.wav")], "no such file: " + self.path("gone.wav")),
            ([address], "no such file: " + address),
            ([self.dir], "not a file: " + self.dir),
        ]:
            with self.subTest(args=args):
                self.assert_fails(args, reason)
        for unreadable in [text, silent_video]:
            with self.subTest(unreadable):
                status, out, err = run(TRANSCRIBE, unreadable)
                self.assertEqual((status, out), (1, ""), err)
                self.assertNotIn(last_line(err), ["", "LANG en", "no speech recognised"])
        self.assertTrue(os.path.exists(text), "the file the user picked is kept")


class SpeechModels(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvane-asr-models-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # PATH holding what the scripts need except ffmpeg, and package tools that only record.
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)
        self.record = os.path.join(self.dir, "package-tool-ran")
        for tool in ["apt-get", "apt", "pkcon", "sudo", "pkexec"]:
            with open(os.path.join(self.bin, tool), "w") as f:
                f.write(f"#!/bin/sh\necho {tool} \"$@\" >> '{self.record}'\n")
            os.chmod(os.path.join(self.bin, tool), 0o755)
        self.without_ffmpeg = dict(os.environ, PATH=self.bin, OV_APT_GET=os.path.join(self.bin, "apt-get"))

    def test_status_names_english_and_the_missing_recogniser_for_others(self):
        status, out, err = run(ASR_MODELS, "--status")
        self.assertEqual(status, 0, err)
        self.assertEqual(json.loads(out), {
            "apple": {"en": {"state": "installed"}},
            "whisper": {"state": "missing", "reason": "no recogniser for other languages on this system"},
        })

        status, out, err = run(ASR_MODELS, "--status", env=self.without_ffmpeg)
        self.assertEqual(status, 0, err)
        english = json.loads(out)["apple"]["en"]
        self.assertEqual(english["state"], "missing")
        self.assertIn("ffmpeg", english["reason"])
        self.assertNotIn("pocketsphinx", english["reason"])

    def test_fetch_names_what_is_missing_and_installs_nothing(self):
        status, out, err = run(ASR_MODELS, "--fetch", env=self.without_ffmpeg)
        self.assertEqual((status, out), (0, ""))
        self.assertIn("ffmpeg", err)
        self.assertFalse(os.path.exists(self.record), "a package tool ran")

    def test_transcription_says_what_to_install(self):
        wav = os.path.join(self.dir, "a.wav")
        with open(wav, "wb") as f:
            f.write(b"RIFF")
        status, out, err = run(TRANSCRIBE, wav, env=self.without_ffmpeg)
        self.assertEqual((status, out), (1, ""))
        self.assertTrue(last_line(err).startswith("transcription needs install ffmpeg"), err)


if __name__ == "__main__":
    unittest.main()
