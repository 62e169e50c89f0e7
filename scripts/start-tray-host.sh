#!/usr/bin/env bash
# Starts a tray host (a StatusNotifierWatcher stand-in) on the session bus in
# DBUS_SESSION_BUS_ADDRESS, for tests of tray icons. Prints its PID once it
# answers; the caller stops it with `kill PID`.
set -euo pipefail
: "${DBUS_SESSION_BUS_ADDRESS:?start-tray-host.sh needs a session bus (DBUS_SESSION_BUS_ADDRESS)}"
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null ||
  { echo "start-tray-host: python3-dbusmock is missing (run scripts/install-deps.sh)" >&2; exit 1; }
/usr/bin/python3 -m dbusmock --session -t "$here/status_notifier_watcher.py" </dev/null >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.kde.StatusNotifierWatcher 2>/dev/null | grep -q 'boolean true'; then
    echo "$pid"
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || { echo "start-tray-host: the tray host exited" >&2; exit 1; }
  sleep 0.1
done
kill "$pid" 2>/dev/null
echo "start-tray-host: the tray host did not appear on the bus" >&2
exit 1
