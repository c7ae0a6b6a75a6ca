"""What the document and picture jobs share: their command line, the checks of their input, the
translation through `ov`, fonts for the target's script, and writing the result beside the input
without ever replacing a file.

The application reads a job's standard error as progress lines and the last line of its standard
output as the path of the file written; a failure is exit status 1 with the reason as the last
line of standard error."""

import errno
import glob
import html
import os
import re
import select
import shutil
import stat
import sys
import tempfile
import threading
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "browser"))

import ov_batches  # noqa: E402

# Unpacked Office parts beyond this are refused rather than read into memory.
MAX_UNPACKED_BYTES = 256 * 1024 * 1024
TOO_LARGE = "the file is too large to translate"
NAME_TOO_LONG = "the translated file's name would be too long"
CODE = re.compile(r"[A-Za-z]+(?:-[A-Za-z]+)*\Z")
# A document has more segments than a web page; the batching's own bound is for pages.
MAX_CALLS = 100000


# A translation is a new file of the user's: it gets the mode any new file gets under the
# user's umask, whatever library wrote it. The umask can only be read by setting it, which is
# safe here because the module is imported before the job starts any thread.
_UMASK = os.umask(0o077)
os.umask(_UMASK)
NEW_FILE_MODE = 0o666 & ~_UMASK


class JobError(Exception):
    """A failure whose text is the reason shown to the user."""


def progress(line):
    sys.stderr.write(line + "\n")
    sys.stderr.flush()


def parse_args(argv, script):
    """(path, target, use_vl) from the fixed positions PATH TARGET [--no-vl]; anything else
    ends the job with a usage line."""
    args = argv[1:]
    if len(args) == 3 and args[2] == "--no-vl":
        return args[0], args[1], False
    if len(args) == 2:
        return args[0], args[1], True
    progress("usage: %s PATH TARGET [--no-vl]" % script)
    sys.exit(1)


def check_target(target):
    if not CODE.match(target):
        raise JobError("not a language code: %s" % target)


def check_input(path, extensions):
    """The input's extension (lower-cased) once it is an absolute path to a non-empty regular
    file of one of `extensions`."""
    if not os.path.isabs(path):
        raise JobError("not an absolute path: %s" % path)
    if os.path.isdir(path):
        raise JobError("not a file: %s" % path)
    try:
        size = os.stat(path).st_size
    except OSError as e:
        raise JobError("cannot read %s: %s" % (path, e.strerror))
    ext = os.path.splitext(path)[1][1:].lower()
    if ext not in extensions:
        raise JobError("unsupported file type: %s" % (("." + ext) if ext else os.path.basename(path)))
    if size == 0:
        raise JobError("the file is empty: %s" % path)
    if not os.access(path, os.R_OK):
        raise JobError("cannot read %s" % path)
    return ext


def translate_all(texts, target, report=True):
    """Maps every text with letters to its translation; a text left untranslated fails the job
    with `ov`'s reason, so a half-translated document is never written.

    Each answer that comes back is a progress line ("translated 3/12 batches"): the
    application stops a job only after a long silence, and a long file through a slow model
    is busy for far longer than that. `report` false keeps the streams quiet."""
    wanted = [t for t in texts if t.strip()]
    if not wanted:
        return {}
    on_answer = _report_batches if report else None
    mapping, last_error = ov_batches.translate_texts(wanted, target.lower(), max_calls=MAX_CALLS,
                                                     on_answer=on_answer)
    if any(t not in mapping for t in wanted):
        raise JobError(last_error or "the translation failed")
    return mapping


def _report_batches(done, batches):
    progress("translated %d/%d batches" % (done, batches))


def has_letters(text):
    return any(c.isalpha() for c in text)


# A character reference of thousands of digits makes html.unescape raise (Python's limit on
# turning digits into a number); any reference past U+10FFFF stands for U+FFFD anyway.
_LONG_NUMERIC_REF = re.compile(r"&#(?:([xX])([0-9a-fA-F]{7,})|([0-9]{8,}))")


def _shortened_ref(match):
    hex_digits = match.group(1) is not None
    digits = (match.group(2) if hex_digits else match.group(3)).lstrip("0") or "0"
    if len(digits) > (6 if hex_digits else 7):
        return "&#x110000"
    return "&#" + (match.group(1) or "") + digits


def unescape(text):
    return html.unescape(_LONG_NUMERIC_REF.sub(_shortened_ref, text))


def output_names(path, target):
    """"<stem>.<target>.<ext>", then "<stem>.<target>-2.<ext>", … beside the input."""
    folder, name = os.path.split(path)
    stem, ext = os.path.splitext(name)
    yield os.path.join(folder, "%s.%s%s" % (stem, target, ext))
    n = 2
    while True:
        yield os.path.join(folder, "%s.%s-%d%s" % (stem, target, n, ext))
        n += 1


def _file_system_limit(folder, name, fallback):
    try:
        return os.pathconf(folder, name)
    except (OSError, ValueError):
        return fallback


def check_output_name(path, target, ext=None):
    """Fails with NAME_TOO_LONG when the first output name write_beside would try is longer
    than the folder's file system takes: said before any translation, not after it."""
    first = next(output_names(_with_ext(path, ext), target))
    folder = os.path.dirname(first)
    if (len(os.fsencode(os.path.basename(first))) > _file_system_limit(folder, "PC_NAME_MAX", 255)
            or len(os.fsencode(first)) >= _file_system_limit(folder, "PC_PATH_MAX", 4096)):
        raise JobError(NAME_TOO_LONG)


def _with_ext(path, ext):
    return path if ext is None else os.path.splitext(path)[0] + ext


def write_beside(path, target, write, ext=None):
    """Calls write(temporary path) for a file in the input's folder, then gives it the first
    free output name without replacing anything, and answers that name. `ext` replaces the
    input's extension (".png" for a HEIC picture)."""
    folder = os.path.dirname(path)
    path = _with_ext(path, ext)
    suffix = os.path.splitext(path)[1]
    try:
        fd, temporary = tempfile.mkstemp(dir=folder, prefix=".orvane-", suffix=suffix)
    except OSError as e:
        raise JobError("cannot write to %s: %s" % (folder, e.strerror))
    os.close(fd)
    try:
        write(temporary)
        # Written while only the user could read it; it takes its final mode before it gets a
        # name anyone else would look for.
        os.chmod(temporary, NEW_FILE_MODE)
        for candidate in output_names(path, target):
            try:
                _place(temporary, candidate)
                return candidate
            except FileExistsError:
                continue
            except OSError as e:
                # The numbered names are a few bytes longer than the one checked before.
                if e.errno == errno.ENAMETOOLONG:
                    raise JobError(NAME_TOO_LONG)
                raise
    finally:
        try:
            os.unlink(temporary)
        except OSError:
            pass


def _place(temporary, final):
    """Gives the finished file its name; never replaces an existing one."""
    try:
        os.link(temporary, final)
        return
    except FileExistsError:
        raise
    except OSError:
        pass  # no hard links on this file system: an exclusive create and a copy
    with open(final, "xb") as out, open(temporary, "rb") as src:
        shutil.copyfileobj(src, out)


def run(main):
    """Runs main() and speaks the exit protocol: the output path last on standard output, or
    the reason last on standard error with status 1. Whatever else writes to standard output
    while the job runs (library warnings, child processes) goes to standard error instead, so
    the path stays the last line there. Nothing is written after that last line: libraries
    that complain while the interpreter shuts down (PyMuPDF's SWIG layer does) would otherwise
    put their complaint where the reason belongs."""
    _end_when_unread()
    sys.stdout.flush()
    result_fd = os.dup(1)
    os.dup2(2, 1)
    try:
        out = main()
    except JobError as e:
        _fail(str(e))
    except MemoryError:
        _fail(TOO_LARGE)
    except Exception as e:  # a fault of ours or of a library: its trace, then its own line
        traceback.print_exc()
        _fail("%s: %s" % (type(e).__name__, e) if str(e) else type(e).__name__)
    sys.stdout.flush()
    os.write(result_fd, (os.path.abspath(out) + "\n").encode("utf-8", "surrogateescape"))
    os.close(result_fd)
    _silence()


def _fail(reason):
    # One line, whatever the text held: the reader takes the last line for the whole reason.
    progress(" ".join(line.strip() for line in reason.splitlines() if line.strip()))
    _silence()
    sys.exit(1)


def _silence():
    """Sends whatever the process still writes to either stream nowhere."""
    sys.stdout.flush()
    sys.stderr.flush()
    quiet = os.open(os.devnull, os.O_WRONLY)
    os.dup2(quiet, 1)
    os.dup2(quiet, 2)
    os.close(quiet)


def _end_when_unread():
    """Ends the job at once, with everything it started, when nobody reads its progress any more:
    the application that ran it has gone, however it ended, and the job's `ov`s would go on
    calling the model server for no one. Only a pipe tells of that (its writer sees an error once
    the last reader has closed it), so standard error of any other kind is not watched."""
    try:
        if not stat.S_ISFIFO(os.fstat(2).st_mode):
            return
        # A descriptor of its own: the job points 2 elsewhere once it has said its last line.
        progress_pipe = os.dup(2)
    except OSError:
        return

    def watch():
        poller = select.poll()
        poller.register(progress_pipe, 0)
        poller.poll()
        ov_batches.end_all_runs()
        os._exit(1)

    threading.Thread(target=watch, daemon=True).start()


# ---------------------------------------------------------------------------------------------
# Fonts for the target's script

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
CJK = {"zh", "zh-tw", "yue", "ja", "ko"}
# Noto fonts of fonts-noto-core by the target's script.
NOTO = {
    "ar": "NotoNaskhArabic", "fa": "NotoNaskhArabic", "ug": "NotoNaskhArabic", "ur": "NotoNastaliqUrdu",
    "he": "NotoSansHebrew", "hi": "NotoSansDevanagari", "mr": "NotoSansDevanagari",
    "bn": "NotoSansBengali", "ta": "NotoSansTamil", "te": "NotoSansTelugu", "gu": "NotoSansGujarati",
    "th": "NotoSansThai", "km": "NotoSansKhmer", "my": "NotoSansMyanmar", "bo": "NotoSerifTibetan",
}


def font_for(target):
    """("cjk", None) for Han, kana and Hangul (the font PyMuPDF carries), else ("file", path)."""
    code = target.lower()
    if code in CJK:
        return ("cjk", None)
    family = NOTO.get(code)
    if family:
        found = sorted(glob.glob("/usr/share/fonts/truetype/noto/%s-Regular.ttf" % family))
        if found:
            return ("file", found[0])
    return ("file", DEJAVU)


def font_bytes(target):
    kind, path = font_for(target)
    if kind == "cjk":
        import fitz
        return fitz.Font("cjk").buffer
    with open(path, "rb") as f:
        return f.read()
