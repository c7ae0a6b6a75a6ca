#!/usr/bin/python3
"""Transcribes the speech of an audio or video file.

    transcribe.py MEDIA [--lang CODE]

ffmpeg decodes MEDIA (an existing regular file, never an address) to 16 kHz mono samples that
stream straight into PocketSphinx's decoder; each pause it hears ends an utterance. Standard
error: "LANG en" first, then a line per 10 s of sound decoded. The transcript, utterances
joined by single spaces, is the one line of standard output. Only English is recognised here.
On failure: exit 1, the reason as the last line of standard error.
"""

import os
import subprocess
import sys
import threading

from speech_model import MODEL_DIR, install_hint, missing_parts

RATE = 16000
CHUNK = 4096  # bytes of samples handed to the decoder at a time
PROGRESS_EVERY = 10  # seconds of sound between progress lines


def fail(message):
    print(message, file=sys.stderr, flush=True)
    sys.exit(1)


def parse_args(argv):
    if len(argv) == 1:
        return argv[0], None
    if len(argv) == 3 and argv[1] == "--lang":
        return argv[0], argv[2]
    fail("usage: transcribe.py MEDIA [--lang CODE]")


def make_decoder():
    from pocketsphinx import Decoder

    config = Decoder.default_config()
    config.set_string("-hmm", os.path.join(MODEL_DIR, "en-us"))
    config.set_string("-lm", os.path.join(MODEL_DIR, "en-us.lm.bin"))
    config.set_string("-dict", os.path.join(MODEL_DIR, "cmudict-en-us.dict"))
    config.set_string("-logfn", os.devnull)
    return Decoder(config)


def last_line(text):
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def start_ffmpeg(path):
    # Only the file itself is read: "file:" with the absolute path, and no other protocol, so a
    # name that looks like an address or "concat:…" can make ffmpeg fetch or open nothing else.
    command = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-protocol_whitelist", "file",
               "-i", "file:" + path, "-vn", "-ac", "1", "-ar", str(RATE), "-f", "s16le", "pipe:1"]
    try:
        return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as e:
        fail(f"cannot run ffmpeg: {e.strerror}")


class Utterances:
    """Collects what the decoder heard, one utterance per stretch of speech."""

    def __init__(self, decoder):
        self.decoder = decoder
        self.words = []
        self.in_speech = False
        decoder.start_utt()

    def feed(self, samples):
        self.decoder.process_raw(samples, False, False)
        heard = self.decoder.get_in_speech()
        if heard != self.in_speech:
            self.in_speech = heard
            if not heard:
                self.close()
                self.decoder.start_utt()

    def close(self):
        self.decoder.end_utt()
        hyp = self.decoder.hyp()
        if hyp is not None and hyp.hypstr.strip():
            self.words.append(hyp.hypstr.strip())

    def transcript(self):
        return " ".join(self.words)


def transcribe(path):
    decoder = make_decoder()
    ffmpeg = start_ffmpeg(path)
    errors = []
    reader = threading.Thread(target=lambda: errors.append(ffmpeg.stderr.read()), daemon=True)
    reader.start()

    print("LANG en", file=sys.stderr, flush=True)
    utterances = Utterances(decoder)
    decoded = 0
    next_report = PROGRESS_EVERY * RATE * 2
    while True:
        samples = ffmpeg.stdout.read(CHUNK)
        if not samples:
            break
        utterances.feed(samples)
        decoded += len(samples)
        if decoded >= next_report:
            print(f"decoded {next_report // (RATE * 2)} s", file=sys.stderr, flush=True)
            next_report += PROGRESS_EVERY * RATE * 2
    utterances.close()
    status = ffmpeg.wait()
    reader.join()
    said = errors[0].decode("utf-8", "replace") if errors else ""
    if status != 0:
        fail(last_line(said) or f"ffmpeg cannot read {path} (exit status {status})")
    if decoded == 0:
        fail("no speech recognised")
    return utterances.transcript()


def main(argv):
    media, lang = parse_args(argv)
    if lang is not None and lang.split("-", 1)[0].lower() != "en":
        fail(f"no speech recogniser for {lang} on this system")
    path = os.path.abspath(media)
    if not os.path.exists(path):
        fail(f"no such file: {media}")
    if not os.path.isfile(path):
        fail(f"not a file: {media}")
    missing = missing_parts()
    if missing:
        fail("transcription needs " + install_hint(missing))

    text = transcribe(path)
    if not text:
        fail("no speech recognised")
    print(text, flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
