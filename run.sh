#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvane.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

tools/install-deps
cmake -S . -B build -G Ninja >/dev/null
cmake --build build

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/orvane
fi

# Without a desktop session Orvane runs on a virtual X display with a session bus of its own.
# Both live at fixed places, so a second ./run.sh reaches the running Orvane (which then shows
# its window) instead of starting another one; the run that started them stops them at the end.
run_dir="/tmp/orvane-run-$(id -u)"
mkdir -p "$run_dir" && chmod 700 "$run_dir"
display_number=77
export DISPLAY=":$display_number"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$run_dir/bus"
started=()
app_pid=""
# Orvane is asked to quit first, so that it stops its own helper servers while the display and
# bus it needs are still there; only then go the display and bus this run started.
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill -TERM "$app_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  if ((${#started[@]})); then kill "${started[@]}" 2>/dev/null || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$run_dir}"
lock_pid=""
if [ -f "/tmp/.X$display_number-lock" ]; then lock_pid="$(tr -dc 0-9 < "/tmp/.X$display_number-lock")"; fi
if [ -n "$lock_pid" ] && kill -0 "$lock_pid" 2>/dev/null; then
  echo "run.sh: no display is set; using the virtual X display $DISPLAY of an earlier run"
else
  echo "run.sh: no display is set; starting a virtual X display $DISPLAY (Xvfb) for Orvane, Ctrl+C ends it"
  # In a session of its own: Ctrl+C reaches Orvane, which still needs the display to quit cleanly.
  setsid Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  started+=($!)
  for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.1; done
fi

if ! dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
     org.freedesktop.DBus.GetId >/dev/null 2>&1; then
  rm -f "$run_dir/bus"
  bus_pid="$(dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --fork --print-pid)"
  started+=("$bus_pid")
fi

build/bin/orvane &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=""
exit "$status"
