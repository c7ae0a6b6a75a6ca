#!/usr/bin/python3
"""Checks and installs the local models that Orvane's helper scripts use.

On this system every model is a Debian package: Tesseract's text-recognition data for
pictures and scanned pages, the speech-recognition model for transcription, eSpeak NG's
voices for speech output, and the Apertium pairs of the on-device translator.

    install_models.py --check
        prints {"models": [{"name": ..., "what": ..., "installed": true|false}, ...]}
    install_models.py
        installs what is missing with apt-get (root only), writing "PROGRESS n/m label"
        lines to standard error; the last line of standard output says what was done.
        Without root rights it fails with one line naming the command to run instead.

The test switch OV_APT_GET names the package tool to run in place of /usr/bin/apt-get (the
tests point it at a fake, so that they never install anything).
"""

import json
import os
import subprocess
import sys

from ov_switches import test_switch

MODELS = [
    ("tesseract-ocr", "Text recognition engine for pictures and scanned pages"),
    ("tesseract-ocr-eng", "Text recognition: English"),
    ("tesseract-ocr-fra", "Text recognition: French"),
    ("tesseract-ocr-spa", "Text recognition: Spanish"),
    ("tesseract-ocr-chi-sim", "Text recognition: Simplified Chinese"),
    ("tesseract-ocr-chi-tra", "Text recognition: Traditional Chinese"),
    ("tesseract-ocr-kor", "Text recognition: Korean"),
    ("python3-pocketsphinx", "Speech recognition engine for transcription"),
    ("pocketsphinx-en-us", "Speech recognition model: US English"),
    ("espeak-ng", "Voices for reading translations aloud"),
    ("apertium-eng-spa", "On-device translation: English and Spanish"),
    ("apertium-eng-cat", "On-device translation: English and Catalan"),
    ("apertium-fr-es", "On-device translation: French and Spanish"),
    ("apertium-es-pt", "On-device translation: Spanish and Portuguese"),
]

UPDATING = "Updating the package lists"
DONE = "Done"

# The fixed texts this script hands the page (descriptions and progress labels), which the page
# shows in its interface language: each has an entry in the page's dictionaries, and the page's
# tests read this list to see that it does.
PAGE_TEXTS = tuple(what for _, what in MODELS) + (UPDATING, DONE)

DPKG_QUERY = "/usr/bin/dpkg-query"


def fail(message):
    print(message, file=sys.stderr, flush=True)
    sys.exit(1)


def installed_packages(names):
    """The subset of names that dpkg reports as installed."""
    try:
        done = subprocess.run(
            [DPKG_QUERY, "-W", "-f=${Package}\\t${db:Status-Status}\\n", *names],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace")
    except OSError as e:
        fail(f"cannot ask the package database: {e.strerror}")
    # Exit status 1 only means that some names are unknown to dpkg: those are not installed.
    if done.returncode not in (0, 1):
        fail(f"cannot ask the package database: {last_line(done.stderr) or done.returncode}")
    found = set()
    for line in done.stdout.splitlines():
        name, _, status = line.partition("\t")
        if status == "installed":
            found.add(name.split(":", 1)[0])
    return found


def last_line(text):
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def check():
    names = [name for name, _ in MODELS]
    installed = installed_packages(names)
    models = [{"name": name, "what": what, "installed": name in installed} for name, what in MODELS]
    print(json.dumps({"models": models}, ensure_ascii=False))


def progress(done, total, label):
    print(f"PROGRESS {done}/{total} {label}", file=sys.stderr, flush=True)


def apt_get(tool, args):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    try:
        return subprocess.run([tool, *args], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", env=env)
    except OSError as e:
        fail(f"cannot run {tool}: {e.strerror}")


def install():
    names = [name for name, _ in MODELS]
    installed = installed_packages(names)
    missing = [(name, what) for name, what in MODELS if name not in installed]
    if not missing:
        print("All local models are installed.")
        return
    if os.geteuid() != 0:
        fail("Installing models needs administrator rights. Run: sudo apt-get install "
             + " ".join(name for name, _ in missing))

    tool = test_switch("OV_APT_GET") or "/usr/bin/apt-get"
    total = len(missing) + 1
    progress(0, total, UPDATING)
    # A stale or unreachable index is not fatal: the packages may still be found.
    apt_get(tool, ["update", "-q"])
    for done, (name, what) in enumerate(missing, start=1):
        progress(done, total, what)
        result = apt_get(tool, ["install", "-y", "-q", "--no-install-recommends", name])
        if result.returncode != 0:
            reason = last_line(result.stderr) or last_line(result.stdout) or f"exit status {result.returncode}"
            fail(f"could not install {name}: {reason}")
    progress(total, total, DONE)
    print(f"Installed {len(missing)} model{'s' if len(missing) != 1 else ''}.")


def main(argv):
    if argv == ["--check"]:
        check()
    elif not argv:
        install()
    else:
        fail("usage: install_models.py [--check]")


if __name__ == "__main__":
    main(sys.argv[1:])
