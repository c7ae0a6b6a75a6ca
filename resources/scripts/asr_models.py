#!/usr/bin/python3
"""The state of the speech models that transcribe.py uses.

    asr_models.py --status
        prints {"apple": {"en": {"state": ..., "reason": ...}}, "whisper": {"state": ..., "reason": ...}}
        English is "installed" when ffmpeg, PocketSphinx and its US English model are all there,
        else "missing" with a reason naming what to install; no recogniser for other languages
        exists on this system.
    asr_models.py --fetch
        installs nothing (that needs the administrator): names what is missing on standard
        error and exits 0.
"""

import json
import sys

from speech_model import install_hint, missing_parts

OTHER_LANGUAGES = {"state": "missing", "reason": "no recogniser for other languages on this system"}

# The fixed texts of the status that the page shows in its interface language: each has an entry
# in the page's dictionaries, and the page's tests read this list to see that it does. (The
# install hint names packages and commands, which stay as they are.)
PAGE_TEXTS = (OTHER_LANGUAGES["reason"],)


def status():
    missing = missing_parts()
    english = {"state": "installed"} if not missing else {"state": "missing", "reason": install_hint(missing)}
    print(json.dumps({"apple": {"en": english}, "whisper": OTHER_LANGUAGES}, ensure_ascii=False), flush=True)


def fetch():
    missing = missing_parts()
    if missing:
        print("speech models: " + install_hint(missing), file=sys.stderr, flush=True)


def main(argv):
    if argv == ["--status"]:
        status()
    elif argv == ["--fetch"]:
        fetch()
    else:
        print("usage: asr_models.py --status | --fetch", file=sys.stderr, flush=True)
        sys.exit(1)


if __name__ == "__main__":
    main(sys.argv[1:])
