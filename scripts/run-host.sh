#!/usr/bin/env bash
# Builds and runs the host in the terminal. Extra arguments go to the host.
# The host shows the X display named by DISPLAY; without one it starts a
# virtual display of its own (Xvfb) and stops it again on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default >/dev/null

xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  out=$(bash scripts/start-xvfb.sh 1920x1080)
  export DISPLAY=":${out% *}"
  xvfb_pid=${out#* }
  echo "No display: showing the virtual display $DISPLAY (Xvfb)."
fi

if [ -z "$xvfb_pid" ]; then
  exec build/bin/quorlaven_host --headless "$@"
fi
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
trap 'kill -INT "$host_pid" 2>/dev/null || true' INT TERM
build/bin/quorlaven_host --headless "$@" &
host_pid=$!
# Waits again after an interrupt so the host can finish stopping.
wait "$host_pid" || wait "$host_pid" || true
