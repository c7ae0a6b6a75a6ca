"""Reading pictures of text with Tesseract and painting translations over them: shared by the
picture job, the document job (pictures and scanned pages) and the screen overlay."""

import io
import os
import shutil
import subprocess
import tempfile
import warnings

import ov_jobs

NO_TEXT = "no text found in the picture"


def _image_module():
    from PIL import Image
    # Over PIL's limit the picture is refused, never decoded.
    warnings.simplefilter("error", Image.DecompressionBombWarning)
    return Image


def tesseract_langs():
    """The installed language data joined by "+" (osd, which holds no words, left out)."""
    try:
        done = subprocess.run(["tesseract", "--list-langs"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
    except (OSError, subprocess.TimeoutExpired) as e:
        raise ov_jobs.JobError("cannot run tesseract: %s" % getattr(e, "strerror", e))
    text = (done.stdout + done.stderr).decode("utf-8", "replace")
    langs = [l.strip() for l in text.splitlines()[1:] if l.strip() and l.strip() != "osd"]
    if not langs:
        raise ov_jobs.JobError("no Tesseract language data is installed")
    return "+".join(langs)


class Block:
    """Lines of words that belong together, with the box around them in pixels."""

    def __init__(self):
        self.lines = []  # [[word, …], …]
        self.box = None  # (left, top, right, bottom)

    def add(self, line_key, word, box):
        if not self.lines or self.lines[-1][0] != line_key:
            self.lines.append((line_key, []))
        self.lines[-1][1].append(word)
        if self.box is None:
            self.box = box
        else:
            l, t, r, b = self.box
            self.box = (min(l, box[0]), min(t, box[1]), max(r, box[2]), max(b, box[3]))

    @property
    def text(self):
        return " ".join(" ".join(words) for _, words in self.lines)

    @property
    def line_count(self):
        return len(self.lines)


def read_blocks(png_path):
    """The blocks of text Tesseract finds in the PNG, in reading order."""
    try:
        done = subprocess.run(["tesseract", png_path, "stdout", "-l", tesseract_langs(), "tsv"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as e:
        raise ov_jobs.JobError("cannot run tesseract: %s" % e.strerror)
    if done.returncode != 0:
        lines = [l for l in done.stderr.decode("utf-8", "replace").splitlines() if l.strip()]
        raise ov_jobs.JobError("tesseract failed: %s" % (lines[-1] if lines else done.returncode))
    blocks = {}
    for row in done.stdout.decode("utf-8", "replace").splitlines()[1:]:
        cols = row.split("\t")
        if len(cols) < 12 or cols[0] != "5":
            continue
        word = cols[11].strip()
        if not word:
            continue
        try:
            block, par, line = int(cols[2]), int(cols[3]), int(cols[4])
            left, top, width, height = (int(cols[i]) for i in range(6, 10))
        except ValueError:
            continue
        key = (block, par)
        blocks.setdefault(key, Block()).add(line, word, (left, top, left + width, top + height))
    return [b for _, b in sorted(blocks.items()) if ov_jobs.has_letters(b.text)]


def _surrounding_colour(image, box):
    """The median colour of a thin ring just outside the box."""
    left, top, right, bottom = box
    w, h = image.size
    pixels = []
    pad = 3
    for x in range(max(0, left - pad), min(w, right + pad)):
        for y in (top - pad, bottom + pad - 1):
            if 0 <= y < h:
                pixels.append(image.getpixel((x, y)))
    for y in range(max(0, top - pad), min(h, bottom + pad)):
        for x in (left - pad, right + pad - 1):
            if 0 <= x < w:
                pixels.append(image.getpixel((x, y)))
    if not pixels:
        return (255, 255, 255)
    return tuple(sorted(p[i] for p in pixels)[len(pixels) // 2] for i in range(3))


def _wrap(draw, text, font, width):
    lines, current = [], ""
    for word in text.split():
        trial = (current + " " + word).strip()
        if current and draw.textlength(trial, font=font) > width:
            lines.append(current)
            current = word
        else:
            current = trial
    if current:
        lines.append(current)
    return lines


def fit_text(draw, text, font_data, box, start_size):
    """(font, lines, line height) of the largest size, from `start_size` down, whose wrapped
    lines fit the box."""
    from PIL import ImageFont
    width = max(1, box[2] - box[0])
    height = max(1, box[3] - box[1])
    size = max(6, int(start_size))
    while True:
        font = ImageFont.truetype(io.BytesIO(font_data), size)
        lines = _wrap(draw, text, font, width)
        line_height = int(size * 1.2)
        widest = max((draw.textlength(l, font=font) for l in lines), default=0)
        if size <= 6 or (line_height * len(lines) <= height * 1.15 and widest <= width):
            return font, lines, line_height
        size -= 1


def paint(image, blocks, translations, target):
    """Covers each block with the colour around it and writes its translation into the box."""
    from PIL import ImageDraw
    image = image.convert("RGB")
    draw = ImageDraw.Draw(image)
    font_data = ov_jobs.font_bytes(target)
    for block in blocks:
        translated = translations.get(block.text)
        if not translated:
            continue
        background = _surrounding_colour(image, block.box)
        draw.rectangle(block.box, fill=background)
        luminance = 0.299 * background[0] + 0.587 * background[1] + 0.114 * background[2]
        ink = (0, 0, 0) if luminance > 128 else (255, 255, 255)
        line_size = (block.box[3] - block.box[1]) / max(1, block.line_count) / 1.2
        font, lines, line_height = fit_text(draw, translated, font_data, block.box, line_size)
        y = block.box[1]
        for line in lines:
            draw.text((block.box[0], y), line, fill=ink, font=font)
            y += line_height
    return image


def open_picture(path, workdir):
    """The picture as a PIL image (HEIC through heif-convert into `workdir`)."""
    Image = _image_module()
    source = path
    if path.lower().endswith(".heic"):
        source = os.path.join(workdir, "heic.png")
        try:
            done = subprocess.run(["heif-convert", path, source], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
        except OSError as e:
            raise ov_jobs.JobError("cannot run heif-convert: %s" % e.strerror)
        if done.returncode != 0 or not os.path.exists(source):
            lines = [l for l in done.stderr.decode("utf-8", "replace").splitlines() if l.strip()]
            raise ov_jobs.JobError("cannot read the picture: %s" % (lines[-1] if lines else "heif-convert failed"))
    try:
        image = Image.open(source)
        image.load()
    except (Image.DecompressionBombError, Image.DecompressionBombWarning):
        raise ov_jobs.JobError(ov_jobs.TOO_LARGE)
    except (OSError, SyntaxError, ValueError) as e:
        raise ov_jobs.JobError("cannot read the picture: %s" % e)
    return image


def read_picture(image, workdir):
    """Blocks of text in the picture (via a PNG in `workdir`)."""
    png = os.path.join(workdir, "read.png")
    (image if image.mode == "RGB" else image.convert("RGB")).save(png, "PNG")
    return read_blocks(png)


def translate_picture(image, target, workdir):
    """The picture with its text translated; fails with NO_TEXT when it holds no words."""
    blocks = read_picture(image, workdir)
    if not blocks:
        raise ov_jobs.JobError(NO_TEXT)
    ov_jobs.progress("VL context: %d blocks read" % len(blocks))
    translations = ov_jobs.translate_all([b.text for b in blocks], target)
    return paint(image, blocks, translations, target)


# Output formats by extension; HEIC comes back as PNG.
SAVE_FORMATS = {"png": "PNG", "jpg": "JPEG", "jpeg": "JPEG", "tif": "TIFF", "tiff": "TIFF",
                "bmp": "BMP", "gif": "GIF", "webp": "WEBP", "heic": "PNG"}


def output_ext(path):
    """The output's extension when it differs from the input's (HEIC comes back as PNG)."""
    return ".png" if path.lower().endswith(".heic") else None


def translate_picture_file(path, target):
    """Translates the picture file and writes the result beside it; answers the output path."""
    ext = os.path.splitext(path)[1][1:].lower()
    workdir = tempfile.mkdtemp(prefix="orvane-picture-")
    try:
        image = open_picture(path, workdir)
        result = translate_picture(image, target, workdir)
        fmt = SAVE_FORMATS[ext]

        def write(temporary):
            result.save(temporary, fmt)

        return ov_jobs.write_beside(path, target, write, ext=output_ext(path))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
