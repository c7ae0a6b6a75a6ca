"""Writes an update package for the updater's tests: a small application folder of version
2.7.46 with one fault added, as a gzip-compressed tar.

    hostile_package.py OUT CASE

CASE names the fault ("clean" adds none)."""

import io
import sys
import tarfile

APP = "Orvane 2.7.46.app"


def plist(identifier="com.orvane.app", version="2.7.46"):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleIdentifier</key><string>%s</string>"
            "<key>CFBundleShortVersionString</key><string>%s</string>"
            "<key>CFBundleExecutable</key><string>orvane</string>"
            "</dict></plist>\n" % (identifier, version)).encode()


def add_file(tar, name, data, mode=0o644):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = mode
    tar.addfile(info, io.BytesIO(data))


def add_dir(tar, name):
    info = tarfile.TarInfo(name)
    info.type = tarfile.DIRTYPE
    info.mode = 0o755
    tar.addfile(info)


def add_special(tar, name, kind, target=""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = target
    tar.addfile(info)


def app(tar, top=APP, identifier="com.orvane.app", version="2.7.46", executable=True):
    add_dir(tar, top)
    add_dir(tar, top + "/Contents")
    add_file(tar, top + "/Contents/Info.plist", plist(identifier, version))
    if executable:
        add_dir(tar, top + "/Contents/MacOS")
        add_file(tar, top + "/Contents/MacOS/orvane", b"#!/bin/sh\necho 2.7.46\n", 0o755)


CASES = {
    "clean": lambda tar: app(tar),
    "dot-dot": lambda tar: (app(tar), add_file(tar, APP + "/../x", b"escaped")),
    "absolute": lambda tar: (app(tar), add_file(tar, "/tmp/orvane-absolute-entry", b"escaped")),
    "link-outside": lambda tar: (app(tar), add_special(tar, APP + "/Contents/out", tarfile.SYMTYPE, "../..")),
    "link-then-write": lambda tar: (app(tar), add_special(tar, APP + "/Contents/Resources", tarfile.SYMTYPE, "."),
                                    add_file(tar, APP + "/Contents/Resources/x", b"through a link")),
    "hard-link": lambda tar: (app(tar), add_special(tar, APP + "/Contents/hard", tarfile.LNKTYPE,
                                                      APP + "/Contents/Info.plist")),
    "device": lambda tar: (app(tar), add_special(tar, APP + "/Contents/null", tarfile.CHRTYPE)),
    "fifo": lambda tar: (app(tar), add_special(tar, APP + "/Contents/pipe", tarfile.FIFOTYPE)),
    "two-top-level": lambda tar: (app(tar), add_file(tar, "Other.app/x", b"second")),
    "not-an-app": lambda tar: app(tar, top="Orvane 2.7.46"),
    "other-identifier": lambda tar: app(tar, identifier="com.example.other"),
    "other-version": lambda tar: app(tar, version="2.7.44"),
    "no-executable": lambda tar: app(tar, executable=False),
    "set-user-id": lambda tar: (app(tar), add_file(tar, APP + "/Contents/MacOS/helper", b"x", 0o4755)),
}


def main(out, case):
    with tarfile.open(out, "w:gz", format=tarfile.GNU_FORMAT) as tar:
        CASES[case](tar)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
