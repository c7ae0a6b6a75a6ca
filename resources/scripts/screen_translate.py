"""The screen overlay: usage screen_translate.py --wait.

Waits for one request line on standard input (["fr",<time>] or [null,<time>]); the user marks an
area with slop (Escape: nothing is shown), maim captures it, Tesseract reads it, `ov` translates
it, and a small window beside the area shows the translation. Escape or a click closes the
window. The process ends when it is done, and at once when its standard input reaches its end.
Nothing it reads or translates goes to its output streams: those are the application's."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import ov_jobs  # noqa: E402
import picture_road  # noqa: E402

CODE = re.compile(r"[A-Za-z]+(?:-[A-Za-z]+)*\Z")
GEOMETRY = re.compile(r"\d+x\d+\+-?\d+\+-?\d+\Z")


def fail(reason):
    sys.stderr.write("screen_translate: %s\n" % reason)
    sys.stderr.flush()
    os._exit(1)


def stored_picture_lang():
    home = os.environ.get("HOME")
    if not home:
        return None
    try:
        with open(os.path.join(home, ".config", "orvane", "settings.json"), encoding="utf-8") as f:
            value = json.load(f).get("picture_lang")
    except (OSError, ValueError, AttributeError):
        return None
    return value if isinstance(value, str) and CODE.match(value) else None


def parse_request(line):
    """The target of a request line; a bad line or target ends the overlay with status 1."""
    try:
        request = json.loads(line)
    except ValueError:
        fail("bad request line")
    if not isinstance(request, list) or len(request) != 2 or not isinstance(request[1], int) \
            or isinstance(request[1], bool) or not (request[0] is None or isinstance(request[0], str)):
        fail("bad request line")
    target = request[0]
    if target is None:
        return stored_picture_lang() or "en"
    if not CODE.match(target):
        fail("not a language code: %s" % target)
    return target


# The selection tool while the user marks an area. It holds the pointer and the keyboard, so it
# never outlives the overlay: once the overlay is ending, none is started and the running one is
# killed.
_selection_lock = threading.Lock()
_selection = None
_ending = False


def end_now():
    """Ends the overlay at once, with the selection tool and any `ov` it is waiting for."""
    global _ending
    with _selection_lock:
        _ending = True
        if _selection is not None:
            try:
                _selection.kill()
            except OSError:
                pass
    ov_jobs.ov_batches.stop_all_runs()
    os._exit(0)


def watch_input_end():
    """Ends the overlay as soon as its standard input closes (the application has gone or
    closed it): nothing is left behind."""
    def watch():
        try:
            while os.read(0, 4096):
                pass
        except OSError:
            pass
        end_now()
    threading.Thread(target=watch, daemon=True).start()


def mark_area():
    """x, y, w, h of the area the user marks; None when they pressed Escape."""
    global _selection
    with _selection_lock:
        if _ending:
            return None
        _selection = subprocess.Popen(["slop", "-f", "%wx%h+%x+%y"], stdin=subprocess.DEVNULL,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out, _ = _selection.communicate()
    geometry = out.decode("utf-8", "replace").strip()
    if _selection.returncode != 0 or not GEOMETRY.match(geometry):
        return None
    w, rest = geometry.split("x", 1)
    h, x, y = re.match(r"(\d+)\+(-?\d+)\+(-?\d+)", rest).groups()
    if int(w) < 2 or int(h) < 2:
        return None
    return int(x), int(y), int(w), int(h)


def translate_area(area, target, workdir):
    """The translation of the text in the area, or the reason there is none."""
    x, y, w, h = area
    shot = os.path.join(workdir, "area.png")
    done = subprocess.run(["maim", "-g", "%dx%d+%d+%d" % (w, h, x, y), shot], stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if done.returncode != 0 or not os.path.exists(shot):
        return "Could not capture the screen area."
    try:
        from PIL import Image
        blocks = picture_road.read_picture(Image.open(shot), workdir)
        if not blocks:
            return "No text found in the area."
        text = "\n".join(b.text for b in blocks)
        translations = ov_jobs.translate_all([text], target, report=False)
        return translations[text]
    except ov_jobs.JobError as e:
        return str(e)


def show(area, text):
    import tkinter
    root = tkinter.Tk()
    # Placed while still unmapped, so it never shows for a moment at the screen's corner.
    root.withdraw()
    root.overrideredirect(True)
    root.attributes("-topmost", True)
    root.configure(background="#fffbe6", highlightthickness=1, highlightbackground="#b0a060")
    label = tkinter.Label(root, text=text, justify="left", wraplength=max(240, min(520, area[2])),
                          background="#fffbe6", foreground="#1d1d1f", font=("DejaVu Sans", 13), padx=10, pady=8)
    label.pack()
    root.update_idletasks()
    x, y, w, h = area
    screen_w, screen_h = root.winfo_screenwidth(), root.winfo_screenheight()
    width, height = root.winfo_reqwidth(), root.winfo_reqheight()
    left = x + w + 8 if x + w + 8 + width <= screen_w else max(0, x - width - 8)
    top = min(max(0, y), max(0, screen_h - height))
    root.geometry("+%d+%d" % (left, top))
    root.deiconify()
    close = lambda _event=None: root.destroy()  # noqa: E731
    root.bind("<Escape>", close)
    root.bind("<Button>", close)
    label.bind("<Button>", close)
    root.after(50, root.focus_force)
    root.mainloop()


def main():
    if sys.argv[1:] != ["--wait"]:
        sys.stderr.write("usage: screen_translate.py --wait\n")
        sys.exit(1)
    line = sys.stdin.buffer.readline()
    if not line:
        sys.exit(0)
    target = parse_request(line.decode("utf-8", "replace"))
    watch_input_end()
    # Our own output streams are the application's: keep library chatter off them.
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 1)
    area = mark_area()
    if area is None:
        os._exit(0)
    workdir = tempfile.mkdtemp(prefix="orvane-screen-")
    try:
        text = translate_area(area, target, workdir)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    show(area, text)
    os._exit(0)


if __name__ == "__main__":
    main()
