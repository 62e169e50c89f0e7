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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The check window on the root appears while openbox still sets itself up; a
# window mapped then can be missed. Its startup command runs once it is done.
DISPLAY=$display openbox --sm-disable --config-file "$config" \
  --startup "touch $work/ready" </dev/null >"$work/log" 2>&1 &
pid=$!

for _ in $(seq 100); do
  if [ -e "$work/ready" ] &&
    DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
    echo "$pid"
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || fail "openbox exited: $(tail -3 "$work/log")"
  sleep 0.1
done
fail "openbox did not manage $display within 10 s"
