"""Tests of the picture job: real Tesseract reads a picture drawn here, a stand-in `ov`
upper-cases the words, and Tesseract reads the result again."""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from test_translate_doc import SCRIPTS, Job, picture_of_words  # noqa: E402

SCRIPT = os.path.join(SCRIPTS, "translate_image.py")


def read_words(path):
    done = subprocess.run(["tesseract", path, "stdout"], capture_output=True, check=True)
    return done.stdout.decode()


class PictureTest(Job):
    script = SCRIPT

    def test_words_are_painted_over_in_translation(self):
        source = self.path("sign.png")
        picture_of_words("Hello big world").save(source)
        out = self.translated(source, "es")
        self.assertEqual(out, self.path("sign.es.png"))
        self.assertIn("HELLO BIG WORLD", read_words(out))
        # Its one batch coming back is a progress line of its own.
        self.assertEqual(self.err[-2:], ["VL context: 1 blocks read", "translated 1/1 batches"])

    def test_heic_comes_back_as_png(self):
        png = self.path("drawn.png")
        picture_of_words("Good morning").save(png)
        source = self.path("photo.heic")
        subprocess.run(["heif-enc", "-q", "90", "-o", source, png], check=True, capture_output=True)
        os.unlink(png)
        out = self.translated(source)
        self.assertEqual(out, self.path("photo.fr.png"))
        self.assertIn("GOOD MORNING", read_words(out))

    def test_pictures_without_words_or_too_large_are_refused(self):
        from PIL import Image
        Image.new("RGB", (300, 200), "white").save(self.path("blank.jpg"))
        Image.new("1", (10000, 10000)).save(self.path("huge.png"))
        self.assert_fails([self.path("blank.jpg"), "fr"], "no text found in the picture")
        self.assert_fails([self.path("huge.png"), "fr"], "the file is too large to translate")
        self.assert_fails([self.path("blank.jpg"), "fr", "x"], "usage: translate_image.py PATH TARGET [--no-vl]")
        picture_of_words("Hello").save(self.path("n" * 250 + ".png"))
        self.assert_fails([self.path("n" * 250 + ".png"), "fr"], "the translated file's name would be too long",
                          env={"FAKE_OV_FAIL": "ov was called"})


if __name__ == "__main__":
    unittest.main()
