#!/usr/bin/env bash
# Starts a private session bus for a test, so that nothing autolaunches one.
# Prints "ADDRESS PID"; the caller stops it with `kill PID`.
set -euo pipefail
command -v dbus-daemon >/dev/null || { echo "dbus-daemon is missing (run scripts/install-deps.sh)" >&2; exit 1; }
dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | paste -sd' '
