"""Where the English speech model lies, and what this system lacks to transcribe with it.

Shared by transcribe.py and asr_models.py, so that the status the page shows and what the
transcription needs never disagree.
"""

import os
import shutil

MODEL_DIR = "/usr/share/pocketsphinx/model/en-us"


def missing_parts():
    """Names what is missing to transcribe English, as Debian packages to install; empty when all is there."""
    missing = []
    if shutil.which("ffmpeg") is None:
        missing.append("ffmpeg")
    try:
        import pocketsphinx  # noqa: F401  (only whether it imports)
    except ImportError:
        missing.append("python3-pocketsphinx")
    if not os.path.isdir(os.path.join(MODEL_DIR, "en-us")):
        missing.append("pocketsphinx-en-us")
    return missing


def install_hint(missing):
    return "install " + ", ".join(missing) + " (sudo apt-get install " + " ".join(missing) + ")"
