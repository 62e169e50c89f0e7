#!/usr/bin/env bash
# Starts a private bus with a logind stand-in on it (python3-dbusmock's logind
# template), for tests that point DBUS_SYSTEM_BUS_ADDRESS at it. Prints shell
# assignments: DBUS_SYSTEM_BUS_ADDRESS, QV_LOGIND_BUS_PID and QV_LOGIND_PID
# (stop both with kill). Sessions are added by the test through the mock's
# AddSession method.
set -euo pipefail
command -v dbus-daemon >/dev/null || { echo "dbus-daemon is missing (run scripts/install-deps.sh)" >&2; exit 1; }
command -v gdbus >/dev/null || { echo "gdbus is missing (run scripts/install-deps.sh)" >&2; exit 1; }
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || { echo "python3-dbusmock is missing (run scripts/install-deps.sh)" >&2; exit 1; }
read -r address bus_pid < <(dbus-daemon --config-file="$(dirname "$0")/logind-mock-bus.conf" --fork --nopidfile --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SYSTEM_BUS_ADDRESS=$address
/usr/bin/python3 -m dbusmock --system --template logind </dev/null >/dev/null 2>&1 &
mock_pid=$!
for _ in $(seq 100); do
  if gdbus introspect --address "$address" --dest org.freedesktop.login1 \
      --object-path /org/freedesktop/login1 >/dev/null 2>&1; then
    echo "DBUS_SYSTEM_BUS_ADDRESS=$address"
    echo "QV_LOGIND_BUS_PID=$bus_pid"
    echo "QV_LOGIND_PID=$mock_pid"
    exit 0
  fi
  kill -0 "$mock_pid" 2>/dev/null || break
  sleep 0.1
done
kill "$mock_pid" "$bus_pid" 2>/dev/null
echo "the logind stand-in did not start" >&2
exit 1
