#!/usr/bin/env bash
# Builds and runs the host. Extra arguments go to the host.
# On a desktop (DISPLAY is set) it starts the desktop program: its window,
# tray icon and pairing prompt. Without a display it starts a virtual display
# of its own (Xvfb) for the host to show, runs in the terminal mode (state and
# pairing requests on the terminal) and stops the virtual display on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default >/dev/null

if [ -n "${DISPLAY:-}" ]; then
  exec build/bin/quorlaven_host "$@"
fi

out=$(bash scripts/start-xvfb.sh 1920x1080)
export DISPLAY=":${out% *}"
xvfb_pid=${out#* }
echo "No display: showing the virtual display $DISPLAY (Xvfb), in the terminal mode (--headless)."
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
trap 'kill -INT "$host_pid" 2>/dev/null || true' INT TERM
build/bin/quorlaven_host --headless "$@" &
host_pid=$!
# Waits again after an interrupt so the host can finish stopping.
wait "$host_pid" || wait "$host_pid" || true
