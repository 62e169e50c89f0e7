#!/usr/bin/env bash
# Starts openbox as the EWMH window manager of an X display, for tests of
# the window list, fitting and window capture. Prints its PID once it
# manages the screen; the caller stops it with `kill PID`.
#
#   start-openbox.sh DISPLAY        (e.g. :57)
#
# It runs with the packaged default configuration, so that a user's own
# ~/.config/openbox cannot change what the tests see. Fails loudly, with a
# reason on stderr, when anything is missing.
set -euo pipefail
display=${1:?usage: start-openbox.sh DISPLAY}

fail() {
  echo "start-openbox: $*" >&2
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}

command -v openbox >/dev/null || fail "openbox is not installed (scripts/install-deps.sh installs it)"
command -v xprop >/dev/null || fail "xprop is not installed (scripts/install-deps.sh installs x11-utils)"
config=/etc/xdg/openbox/rc.xml
[ -r "$config" ] || fail "$config is missing (reinstall openbox)"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
DISPLAY=$display openbox --sm-disable --config-file "$config" </dev/null >"$log" 2>&1 &
pid=$!

# A manager announces itself with a check window on the root.
for _ in $(seq 100); do
  if DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "$pid"
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || fail "openbox exited: $(tail -3 "$log")"
  sleep 0.1
done
fail "openbox did not manage $display within 10 s"
