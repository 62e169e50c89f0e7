#!/usr/bin/env bash
# Builds and runs the host. Extra arguments go to the host.
# On a desktop (DISPLAY or WAYLAND_DISPLAY is set) it starts the desktop
# program: its window, tray icon and pairing prompt; on a Wayland desktop the
# host shares the screen through the desktop portal, which asks once. Without a display it starts a virtual display
# of its own (Xvfb, with openbox as its window manager, and a private sound
# server when none answers) for the host to show, runs in the terminal mode
# (state and pairing requests on the terminal) and stops them all on exit.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default >/dev/null

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/quorlaven_host "$@"
fi

out=$(bash scripts/start-xvfb.sh 1920x1080)
export DISPLAY=":${out% *}"
xvfb_pid=${out#* }
wm_pid=
pulse_pid=
bus=
session=$(mktemp -d)
cleanup() {
  [ -n "$bus" ] && bash scripts/stop-session-bus.sh $bus >/dev/null 2>&1
  kill $wm_pid $pulse_pid "$xvfb_pid" 2>/dev/null || true
  rm -rf "$session"
}
trap cleanup EXIT
# Menus and text fields are read through the accessibility bus, which a
# session bus starts on demand, as a desktop session has one. Started
# without the display: what it starts must not show prompts (the keyring's)
# on a screen nobody looks at, so they are dismissed at once instead.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  bus=$(env -u DISPLAY bash scripts/start-session-bus.sh)
  export DBUS_SESSION_BUS_ADDRESS=${bus% *}
  echo "No session bus: a private one serves the virtual display (accessibility for menus and text)."
fi
# A window manager makes the virtual display a desktop: devices can list its
# windows, watch one alone and bring one forward.
echo "No display: showing the virtual display $DISPLAY (Xvfb), in the terminal mode (--headless)."
wm_pid=$(bash scripts/start-openbox.sh "$DISPLAY") ||
  echo "Without a window manager on it, devices see no list of its windows."
# Sound from the virtual display needs a sound server; the machine's own one
# when it answers, else a private one that programs started here play into.
if ! pactl info >/dev/null 2>&1; then
  if sound=$(bash scripts/start-pulseaudio.sh "$session/sound"); then
    eval "$sound"
    pulse_pid=$QV_PULSE_PID
    export PULSE_SERVER
    echo "No sound server answered: a private one (PulseAudio) carries the virtual display's sound."
  else
    echo "No sound server answered and none could be started: devices hear nothing."
  fi
fi
trap 'kill -INT "$host_pid" 2>/dev/null || true' INT TERM
# In the background so this script can stop what it started afterwards; its
# input stays this terminal (a background command would otherwise read
# nothing), so the host asks there whether to allow a device.
build/bin/quorlaven_host --headless "$@" <&0 &
host_pid=$!
# Waits again after an interrupt so the host can finish stopping.
wait "$host_pid" || wait "$host_pid" || true
