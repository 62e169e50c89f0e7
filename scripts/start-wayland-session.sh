#!/usr/bin/env bash
# Starts a headless GNOME Wayland session for tests and benchmarks: a
# private session bus, PipeWire with WirePlumber, mutter on a virtual
# monitor and the desktop portal with its GNOME backend, all in one process
# group of their own.
#
#   start-wayland-session.sh [WIDTHxHEIGHT]
#
# Prints the session's environment as KEY=VALUE lines (XDG_RUNTIME_DIR,
# DBUS_SESSION_BUS_ADDRESS, WAYLAND_DISPLAY, XDG_SESSION_TYPE,
# XDG_CURRENT_DESKTOP) and PGID=N; the caller ends everything with
# `kill -TERM -N` and removes the runtime folder. Fails loudly, with a
# reason on stderr, when anything is missing.
set -euo pipefail
size=${1:-1280x720}

fail() {
  echo "start-wayland-session: $*" >&2
  [ -n "${leader:-}" ] && kill -TERM -"$leader" 2>/dev/null
  [ -n "${runtime:-}" ] && tail -n 20 "$runtime"/*.log >&2 2>/dev/null
  exit 1
}

for program in dbus-daemon pipewire wireplumber mutter; do
  command -v "$program" >/dev/null ||
    fail "$program is not installed (scripts/install-deps.sh installs it)"
done
for program in /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gnome; do
  [ -x "$program" ] || fail "$program is not installed (scripts/install-deps.sh installs it)"
done

runtime=$(mktemp -d /tmp/qv-wayland.XXXXXX)
chmod 0700 "$runtime"
name=wayland-qv
bus="unix:path=$runtime/bus"

# One leader that owns the group: killing the group ends every program,
# including those the bus or the portal started on demand.
setsid bash -c '
  export XDG_RUNTIME_DIR=$1 DBUS_SESSION_BUS_ADDRESS=$2 WAYLAND_DISPLAY=$3
  export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME GSETTINGS_BACKEND=memory
  unset DISPLAY
  cd "$XDG_RUNTIME_DIR"
  dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile >bus.log 2>&1 &
  for _ in $(seq 100); do [ -S bus ] && break; sleep 0.05; done
  pipewire >pipewire.log 2>&1 &
  for _ in $(seq 100); do [ -S pipewire-0 ] && break; sleep 0.05; done
  wireplumber >wireplumber.log 2>&1 &
  mutter --headless --wayland --no-x11 --wayland-display="$WAYLAND_DISPLAY" \
    --virtual-monitor "$4" >mutter.log 2>&1 &
  for _ in $(seq 200); do [ -S "$WAYLAND_DISPLAY" ] && break; sleep 0.05; done
  # The backend first: the portal reads which interfaces exist when it starts.
  /usr/libexec/xdg-desktop-portal-gnome >portal-gnome.log 2>&1 &
  for _ in $(seq 200); do
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
      -m org.freedesktop.DBus.GetNameOwner org.freedesktop.impl.portal.desktop.gnome \
      >/dev/null 2>&1 && break
    sleep 0.05
  done
  /usr/libexec/xdg-desktop-portal >portal.log 2>&1 &
  echo started >ready
  wait
' wayland-session "$runtime" "$bus" "$name" "$size" </dev/null >/dev/null 2>&1 &
leader=$!

for _ in $(seq 400); do
  [ -e "$runtime/ready" ] && break
  kill -0 "$leader" 2>/dev/null || fail "the session ended while starting"
  sleep 0.05
done
[ -e "$runtime/ready" ] || fail "the session did not come up within 20 s"

# Ready when the portal answers with its remote-desktop interface.
for _ in $(seq 200); do
  if DBUS_SESSION_BUS_ADDRESS=$bus gdbus call --session -d org.freedesktop.portal.Desktop \
    -o /org/freedesktop/portal/desktop -m org.freedesktop.DBus.Properties.Get \
    org.freedesktop.portal.RemoteDesktop version >/dev/null 2>&1; then
    echo "XDG_RUNTIME_DIR=$runtime"
    echo "DBUS_SESSION_BUS_ADDRESS=$bus"
    echo "WAYLAND_DISPLAY=$name"
    echo "XDG_SESSION_TYPE=wayland"
    echo "XDG_CURRENT_DESKTOP=GNOME"
    echo "PGID=$leader"
    exit 0
  fi
  sleep 0.1
done
fail "the desktop portal offers no remote desktop (see $runtime/*.log)"
