#!/usr/bin/env bash
# Starts a private Xvfb on a free display number and optionally splits its
# screen into RandR monitors, for tests and benchmarks.
#
#   start-xvfb.sh [--no-shm] [WIDTHxHEIGHT] [MONITOR...]
#   MONITOR = [*]NAME:WxH+X+Y   ('*' marks the primary monitor)
#   --no-shm leaves out MIT-SHM, as a remote X server would.
#
# Prints "DISPLAY_NUMBER PID" on success; the caller stops Xvfb with
# `kill PID`. Fails loudly, with a reason on stderr, when anything is missing.
set -euo pipefail

extra=()
if [ "${1:-}" = "--no-shm" ]; then
  extra=(-extension MIT-SHM)
  shift
fi
size=${1:-1920x1080}
[ $# -gt 0 ] && shift

fail() {
  echo "start-xvfb: $*" >&2
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}

command -v Xvfb >/dev/null || fail "Xvfb is not installed (scripts/install-deps.sh installs it)"
[ $# -eq 0 ] || command -v xrandr >/dev/null ||
  fail "xrandr is not installed (scripts/install-deps.sh installs x11-xserver-utils)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# -noreset: the server would otherwise reset (dropping the monitors set up
# below) each time its last client disconnects.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset "${extra[@]}" \
  3>"$work/display" </dev/null >"$work/log" 2>&1 &
pid=$!

for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$pid" 2>/dev/null || fail "Xvfb exited: $(tail -3 "$work/log")"
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not report a display within 10 s"
display=$(tr -d '\n' <"$work/display")
export DISPLAY=":$display"

count=0
for monitor in "$@"; do
  [[ $monitor =~ ^(\*?)([A-Za-z0-9_-]+):([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] ||
    fail "bad monitor '$monitor' (want [*]NAME:WxH+X+Y)"
  primary=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]}
  w=${BASH_REMATCH[3]} h=${BASH_REMATCH[4]} x=${BASH_REMATCH[5]} y=${BASH_REMATCH[6]}
  # The primary monitor takes the screen's one output, which also removes the
  # output's automatic whole-screen monitor; the others have no output.
  output=none
  [ -n "$primary" ] && output=screen
  geometry="$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+$x+$y"
  xrandr --setmonitor "$primary$name" "$geometry" "$output" >/dev/null ||
    fail "xrandr --setmonitor $name failed"
  count=$((count + 1))
done

if [ "$count" -gt 0 ]; then
  have=$(xrandr --listmonitors | sed -n 's/^Monitors: //p')
  [ "$have" = "$count" ] || fail "expected $count monitors, the server lists ${have:-none}"
fi
echo "$display $pid"
