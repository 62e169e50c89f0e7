#!/usr/bin/env bash
# Starts a headless sway session for tests and benchmarks: sway on the
# pixman renderer with one virtual output and no input devices, as an
# unprivileged user (sway refuses root), with its own 0700 runtime folder,
# in a process group of its own.
#
#   start-sway-session.sh [WIDTHxHEIGHT]
#
# Prints the session's environment as KEY=VALUE lines (XDG_RUNTIME_DIR,
# WAYLAND_DISPLAY as the socket's full path, so that clients of another
# user reach it without that user's runtime folder, SWAYSOCK,
# XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP) and PGID=N; the caller ends
# everything with `kill -TERM -N` and removes the runtime folder. The user
# (QV_SWAY_USER, default qv-sway) is created when missing. Fails loudly,
# with a reason on stderr, when anything is missing.
set -euo pipefail
size=${1:-1280x720}
user=${QV_SWAY_USER:-qv-sway}

fail() {
  echo "start-sway-session: $*" >&2
  [ -n "${leader:-}" ] && kill -TERM -"$leader" 2>/dev/null
  [ -n "${runtime:-}" ] && tail -n 20 "$runtime"/sway.log >&2 2>/dev/null
  exit 1
}

command -v sway >/dev/null || fail "sway is not installed (scripts/install-deps.sh installs it)"
if ! id -u "$user" >/dev/null 2>&1; then
  [ "$(id -u)" -eq 0 ] || fail "user $user is missing and only root can create it"
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
    fail "could not create user $user"
fi
if [ "$(id -u)" -eq "$(id -u "$user")" ]; then
  as_user=()
elif [ "$(id -u)" -eq 0 ]; then
  as_user=(runuser -u "$user" --)
else
  fail "run as root or as $user"
fi

runtime=$(mktemp -d /tmp/qv-sway.XXXXXX)
chmod 0700 "$runtime"
chown "$user": "$runtime"
# No bar, no wallpaper program, no key bindings: only the output and what
# clients open on it.
cat >"$runtime/config" <<CONFIG
output HEADLESS-1 resolution $size position 0 0 background #000000 solid_color
default_border none
default_floating_border none
focus_follows_mouse no
CONFIG
chown "$user": "$runtime/config"

setsid "${as_user[@]}" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$runtime" \
  XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman XDG_SESSION_TYPE=wayland \
  sway -c "$runtime/config" </dev/null >"$runtime/sway.log" 2>&1 &
leader=$!

socket=""
for _ in $(seq 200); do
  socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' -print -quit)
  ipc=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*' -print -quit)
  [ -n "$socket" ] && [ -n "$ipc" ] && break
  kill -0 "$leader" 2>/dev/null || fail "sway ended while starting"
  sleep 0.05
done
[ -n "$socket" ] && [ -n "$ipc" ] || fail "sway did not come up within 10 s"
# Ready once its IPC answers with the output.
for _ in $(seq 100); do
  if SWAYSOCK=$ipc swaymsg -t get_outputs 2>/dev/null | grep -q HEADLESS-1; then
    echo "XDG_RUNTIME_DIR=$runtime"
    echo "WAYLAND_DISPLAY=$socket"
    echo "SWAYSOCK=$ipc"
    echo "XDG_SESSION_TYPE=wayland"
    echo "XDG_CURRENT_DESKTOP=sway"
    echo "PGID=$leader"
    exit 0
  fi
  sleep 0.1
done
fail "sway's output did not appear (see $runtime/sway.log)"
