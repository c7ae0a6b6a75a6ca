"""Translation through `ov translate`, in batches: one call carries many segments of a page, so
that a long page costs a handful of processes rather than one per paragraph."""

import os
import re
import shutil
import signal
import subprocess
import threading
import time

# Bounds of one batch and of the calls one request may make.
BATCH_CHARS = 2500
BATCH_SEGMENTS = 40
MAX_CALLS_PER_REQUEST = 64
# `ov` processes running at once, over all requests.
PARALLEL_CALLS = 4
OV_TIMEOUT_S = 180

_ov_slots = threading.BoundedSemaphore(PARALLEL_CALLS)

# Every `ov` running now, each the leader of a session of its own.
_running = set()
_running_lock = threading.Lock()


def _processes():
    """(pid, fields of /proc/PID/stat after the name: state, parent, group, session, ...) of
    every process /proc shows."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read().decode("ascii", "replace")
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 3:
            yield int(entry), fields


def _session_members(sid):
    """The pids of every process in session `sid` (those of this user that /proc shows)."""
    return [pid for pid, fields in _processes() if fields[3] == str(sid)]


def _kill_session(process):
    """Kills `ov` and everything it started: each runs in its session, whatever group it
    moved to. Called before `ov` is reaped, so its pid (the session id) is still ours."""
    for pid in _session_members(process.pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass


def stop_all_runs():
    with _running_lock:
        running = list(_running)
    for process in running:
        _kill_session(process)


def end_all_runs():
    """Kills every process this one started, each `ov` with its session, and leaves no thread
    able to start another: for a process that ends right after. Each thread whose `ov` has just
    started or ended takes the lock of the running set before it goes on, and this keeps the
    lock, so once a look finds no child of this process running, none is started any more."""
    _running_lock.acquire()
    me = str(os.getpid())
    for _ in range(100):
        children = [pid for pid, fields in _processes() if fields[1] == me and fields[0] != "Z"]
        if not children:
            return
        for child in children:
            # Not yet reaped, so the pid and the session it leads are still this process's.
            for pid in [child] + _session_members(child):
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        time.sleep(0.02)


class TranslateFailed(Exception):
    pass


def find_ov():
    """`ov` among the helper executables of the resource root, else on PATH."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    beside = os.path.join(root, "ov")
    if os.path.isfile(beside) and os.access(beside, os.X_OK):
        return beside
    return shutil.which("ov")


def ov_translate(text, target):
    """Translates one text with `ov translate`; raises TranslateFailed with the reason."""
    program = find_ov()
    if program is None:
        raise TranslateFailed("the ov program was not found")
    # A lone surrogate (from JSON such as "\ud800") cannot be encoded; it stands as U+FFFD.
    data = text.encode("utf-8", "replace")
    with _ov_slots:
        try:
            process = subprocess.Popen(
                [program, "translate", "--to", target, "-"],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                start_new_session=True,
            )
        except OSError as e:
            raise TranslateFailed("could not run ov: %s" % e.strerror)
        with _running_lock:
            _running.add(process)
        try:
            out, err = process.communicate(data, timeout=OV_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            _kill_session(process)
            process.communicate()
            raise TranslateFailed("no answer from ov after %d s" % OV_TIMEOUT_S)
        finally:
            with _running_lock:
                _running.discard(process)
    if process.returncode != 0:
        lines = [l for l in err.decode("utf-8", "replace").splitlines() if l.strip()]
        raise TranslateFailed(lines[-1] if lines else "ov exited with %d" % process.returncode)
    out = out.decode("utf-8", "replace")
    return out[:-1] if out.endswith("\n") else out


def _split_paragraphs(text, count):
    """The translated batch cut back into `count` pieces, or None when it does not fit."""
    parts = [p.strip() for p in re.split(r"\n[ \t]*\n", text.strip())]
    if len(parts) == count:
        return parts
    lines = [l.strip() for l in text.splitlines() if l.strip()]
    if len(lines) == count:
        return lines
    return None


class _Budget:
    def __init__(self, calls):
        self._left = calls
        self._lock = threading.Lock()
        self.last_error = None

    def take(self):
        with self._lock:
            if self._left <= 0:
                return False
            self._left -= 1
            return True


class _Progress:
    """Tells `on_answer(batches done, batches)` each time a call has come back (or a batch was
    given up), from whichever worker it came back on, one at a time. A batch being halved calls
    again before it is done: those answers are told too (with the count unchanged), so a long
    run of them is not mistaken for silence."""

    def __init__(self, batches, on_answer):
        self._batches = batches
        self._done = 0
        self._on_answer = on_answer
        self._lock = threading.Lock()

    def answered(self, batch_done):
        if self._on_answer is None:
            return
        with self._lock:
            self._done += 1 if batch_done else 0
            self._on_answer(self._done, self._batches)


def _translate_batch(items, target, translate, budget, progress):
    """Translations of `items` (None where none was had). One call per batch; a batch whose
    answer cannot be cut back into its segments is halved, so a model that merges lines costs
    a few more calls, never one per segment of the page."""
    unsettled = [len(items)]

    def settled(count):
        unsettled[0] -= count
        progress.answered(batch_done=unsettled[0] == 0)

    return _translate_items(items, target, translate, budget, settled)


def _translate_items(items, target, translate, budget, settled):
    if not budget.take():
        settled(len(items))
        return [None] * len(items)
    try:
        answer = translate("\n\n".join(items), target)
    except TranslateFailed as e:
        budget.last_error = str(e)
        settled(len(items))
        return [None] * len(items)
    if len(items) == 1:
        settled(1)
        return [answer.strip()]
    parts = _split_paragraphs(answer, len(items))
    if parts is not None:
        settled(len(items))
        return parts
    settled(0)
    half = len(items) // 2
    return (_translate_items(items[:half], target, translate, budget, settled)
            + _translate_items(items[half:], target, translate, budget, settled))


def _batches(texts):
    batch, size = [], 0
    for text in texts:
        if batch and (size + len(text) > BATCH_CHARS or len(batch) >= BATCH_SEGMENTS):
            yield batch
            batch, size = [], 0
        batch.append(text)
        size += len(text) + 2
    if batch:
        yield batch


def translate_texts(texts, target, translate=ov_translate, max_calls=MAX_CALLS_PER_REQUEST, on_answer=None):
    """Maps each distinct text to its translation (texts without one are left out).

    Returns (mapping, last error text or None). Texts are sent in batches, one paragraph per
    segment; identical texts are translated once. `on_answer(batches done, batches)`, when
    given, is called as each call comes back (see _Progress)."""
    unique = list(dict.fromkeys(t for t in texts if t.strip()))
    budget = _Budget(max_calls)
    batches = list(_batches(unique))
    progress = _Progress(len(batches), on_answer)
    # Imported on the first page, not at start-up: the server idles far more than it translates,
    # and the module holds about a megabyte of its idle memory.
    from concurrent.futures import ThreadPoolExecutor

    with ThreadPoolExecutor(max_workers=PARALLEL_CALLS) as pool:
        results = list(pool.map(lambda b: _translate_batch(b, target, translate, budget, progress), batches))
    mapping = {}
    for batch, translated in zip(batches, results):
        for source, result in zip(batch, translated):
            if result:
                mapping[source] = result
    return mapping, budget.last_error
