"""tools/package --assemble on the build: the application folder carries the five icon files in
their formats and sizes, resources without any program's source, and a launcher entry that
desktop-file-validate accepts, which starts the folder's own executable and names the icon
installed beside it in the hicolor sizes."""

import os
import struct
import subprocess
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("ORVANE_BUILD_DIR", os.path.join(SOURCE, "build"))
PACKAGE = os.path.join(SOURCE, "tools", "package")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def ico_sizes(path):
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if reserved != 0 or kind != 1:
        return None
    sizes = []
    for i in range(count):
        width, height = data[6 + 16 * i], data[7 + 16 * i]
        sizes.append((width or 256, height or 256))
    return sizes


def icns_types(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"icns" or struct.unpack(">I", data[4:8])[0] != len(data):
        return None
    types, at = [], 8
    while at < len(data):
        kind, length = data[at:at + 4], struct.unpack(">I", data[at + 4:at + 8])[0]
        if length < 8:
            return None
        types.append(kind.decode("ascii"))
        at += length
    return types


def entry_values(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                values[key] = value
    return values


def exec_program(value):
    """The first argument of an Exec value: the value's escapes, then its quoting, then %%."""
    text, i = "", 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            text += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
            i += 2
        else:
            text += value[i]
            i += 1
    arg, quoted, i = "", False, 0
    while i < len(text):
        c = text[i]
        if c == " " and not quoted:
            break
        if c == '"':
            quoted = not quoted
        elif quoted and c == "\\" and i + 1 < len(text):
            i += 1
            arg += text[i]
        elif c == "%" and text[i + 1:i + 2] == "%":
            arg += "%"
            i += 1
        else:
            arg += c
        i += 1
    return arg


class AssembleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        # Characters the entry's Exec must escape: a blank, a percent sign and a dollar sign.
        cls.out = os.path.join(cls.temp.name, "my apps 100% $HOME")
        done = subprocess.run([PACKAGE, "--assemble", BUILD, cls.out], capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("tools/package failed: " + done.stderr)
        cls.app = done.stdout.strip().splitlines()[-1]

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def test_the_five_icon_files_have_their_formats_and_sizes(self):
        icons = os.path.join(self.app, "Contents", "Resources", "icons")
        self.assertEqual(sorted(os.listdir(icons)),
                         ["128x128.png", "128x128@2x.png", "32x32.png", "icon.icns", "icon.ico"])
        self.assertEqual(png_size(os.path.join(icons, "32x32.png")), (32, 32))
        self.assertEqual(png_size(os.path.join(icons, "128x128.png")), (128, 128))
        self.assertEqual(png_size(os.path.join(icons, "128x128@2x.png")), (256, 256))
        self.assertEqual(sorted(ico_sizes(os.path.join(icons, "icon.ico"))), [(16, 16), (32, 32), (48, 48), (256, 256)])
        types = icns_types(os.path.join(icons, "icon.icns"))
        self.assertIsNotNone(types)
        # 32-pixel (with its mask), 128-pixel and 256-pixel images at least.
        for kind in ("il32", "it32", "ic08"):
            self.assertIn(kind, types)

    def test_the_launcher_entry_validates_and_starts_this_folders_executable(self):
        entry = os.path.join(self.app, "Contents", "share", "applications", "orvane.desktop")
        done = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("error:", done.stdout + done.stderr)
        values = entry_values(entry)
        self.assertEqual(values["Type"], "Application")
        self.assertEqual(values["Name"], "Orvane")
        self.assertTrue(values["Comment"])
        self.assertEqual(values["Categories"], "Utility;Office;")
        self.assertEqual(values["StartupWMClass"], "Orvane")
        self.assertEqual(values["Icon"], "orvane")
        program = exec_program(values["Exec"])
        self.assertEqual(program, os.path.join(self.app, "Contents", "MacOS", "orvane"))
        self.assertTrue(os.access(program, os.X_OK))

    def test_the_icon_is_there_in_the_hicolor_sizes(self):
        hicolor = os.path.join(self.app, "Contents", "share", "icons", "hicolor")
        for size in (32, 128, 256):
            path = os.path.join(hicolor, "%dx%d" % (size, size), "apps", "orvane.png")
            self.assertEqual(png_size(path), (size, size), path)
        with open(os.path.join(hicolor, "scalable", "apps", "orvane.svg"), encoding="utf-8") as f:
            self.assertIn("<svg", f.read())

    def test_the_resources_hold_what_ships_and_no_program_source(self):
        resources = os.path.join(self.app, "Contents", "Resources")
        self.assertTrue(os.path.isfile(os.path.join(resources, "scripts", "compat_api.py")))
        self.assertTrue(os.path.isfile(os.path.join(resources, "tts", "tts.sh")))
        sources = []
        for folder, _, files in os.walk(resources):
            sources += [os.path.join(folder, f) for f in files
                        if f == "CMakeLists.txt" or os.path.splitext(f)[1] in (".cpp", ".hpp", ".h", ".cmake")]
        self.assertEqual(sources, [])
        programs = os.path.join(self.app, "Contents", "MacOS")
        for program in ("orvane", "ov", "ov-ane", "ov-voxen"):
            self.assertTrue(os.access(os.path.join(programs, program), os.X_OK), program)


if __name__ == "__main__":
    unittest.main()
