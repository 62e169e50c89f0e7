#!/usr/bin/env bash
# Starts a private session bus and an unlocked GNOME Keyring on it, with all
# their files under FOLDER. With --locked the keyring's collection is locked
# again afterwards, so storing a secret needs an unlock prompt. With
# --no-collection the keyring starts as on a desktop that never made a login
# keyring: no collection at all, so the default alias leads nowhere.
# Prints shell assignments for the environment (DBUS_SESSION_BUS_ADDRESS, and
# the pids to stop afterwards: QV_DBUS_PID, QV_KEYRING_PID).
# Usage: start-secret-service.sh FOLDER [--locked | --no-collection]
set -euo pipefail
folder=${1:?usage: start-secret-service.sh FOLDER [--locked | --no-collection]}
locked=${2:-}
mkdir -p "$folder/home" "$folder/runtime"
chmod 700 "$folder/runtime"
for tool in dbus-daemon gnome-keyring-daemon; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/install-deps.sh)" >&2; exit 1; }
done

read -r address pid < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS=$address HOME=$folder/home XDG_RUNTIME_DIR=$folder/runtime
export XDG_DATA_HOME=$folder/home/.local/share
if [ "$locked" = "--no-collection" ]; then
  gnome-keyring-daemon --start --components=secrets --daemonize </dev/null >/dev/null 2>&1
else
  # The password only protects this throw-away keyring; --unlock creates it unlocked.
  printf 'quorlaven' | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null
fi
for _ in $(seq 50); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    keyring=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets |
      awk '/uint32/ {print $2}')
    if [ "$locked" = "--locked" ]; then
      dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
        org.freedesktop.Secret.Service.Lock \
        array:objpath:/org/freedesktop/secrets/aliases/default >/dev/null
    fi
    echo "DBUS_SESSION_BUS_ADDRESS=$address"
    echo "QV_DBUS_PID=$pid"
    echo "QV_KEYRING_PID=$keyring"
    exit 0
  fi
  sleep 0.1
done
echo "the Secret Service did not appear on the private bus" >&2
kill "$pid" 2>/dev/null || true
exit 1
