#!/usr/bin/env python3
"""The compatibility API: hands over to the `ov-compat` server program.

The application starts this script, and desktop AI clients start it by its full path with
"--mcp-stdio"; it replaces itself with `ov-compat` (same process, same process group, same
arguments). The program is looked for first in the application folder this script belongs to
(Contents/MacOS beside its Contents/Resources), so an installed copy runs its own program
whatever PATH the client gives; then under the resource root, in each absolute folder of PATH,
and at build/bin/ov-compat beside resources/ in a checkout.
"""

import os
import sys

PROGRAM = "ov-compat"


def find_server():
    here = os.path.dirname(os.path.abspath(__file__))
    resources = os.path.dirname(here)
    candidates = []
    contents = os.path.dirname(resources)
    if os.path.basename(resources) == "Resources" and os.path.basename(contents) == "Contents":
        candidates.append(os.path.join(contents, "MacOS", PROGRAM))
    root = os.environ.get("OV_ROOT", "").strip() or resources
    candidates.append(os.path.join(root, PROGRAM))
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        # A relative folder would depend on where the client happened to start us.
        if os.path.isabs(folder):
            candidates.append(os.path.join(folder, PROGRAM))
    candidates.append(os.path.join(os.path.dirname(os.path.dirname(here)), "build", "bin", PROGRAM))
    for candidate in candidates:
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return os.path.normpath(candidate)
    return None


def main():
    server = find_server()
    if server is None:
        sys.stderr.write("compat_api.py: the ov-compat program was not found\n")
        return 2
    os.execv(server, [server] + sys.argv[1:])
    return 2


if __name__ == "__main__":
    sys.exit(main())
