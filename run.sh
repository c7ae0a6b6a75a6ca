#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvane.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

tools/install-deps
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

# Without a desktop session (neither an X nor a Wayland display), Orvane runs on a virtual X
# display, with a session bus of its own when there is none either.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display is set; starting Orvane on a virtual X display (xvfb-run), Ctrl+C ends it"
  virtual=(xvfb-run -a -s "-screen 0 1920x1080x24")
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ ! -S "${XDG_RUNTIME_DIR:-/nonexistent}/bus" ]; then
    exec dbus-run-session -- "${virtual[@]}" build/bin/orvane
  fi
  exec "${virtual[@]}" build/bin/orvane
fi
exec build/bin/orvane
