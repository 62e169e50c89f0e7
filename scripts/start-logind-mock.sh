#!/usr/bin/env bash
# Starts a private system bus with python3-dbusmock's logind template on it,
# for tests of code that asks logind about seats and sessions.
# Prints "ADDRESS BUS_PID MOCK_PID"; the caller stops both with `kill`.
# Tests drive the mock through its org.freedesktop.DBus.Mock interface
# (AddSession, SetProperty, GetMethodCalls ...) on that address.
set -euo pipefail
fail() {
  echo "start-logind-mock: $*" >&2
  [ -n "${mock_pid:-}" ] && kill "$mock_pid" 2>/dev/null
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null
  exit 1
}
command -v dbus-daemon >/dev/null || fail "dbus-daemon is missing (run scripts/install-deps.sh)"
/usr/bin/python3 -c 'import dbusmock' 2>/dev/null || fail "python3-dbusmock is missing (run scripts/install-deps.sh)"

# The session bus configuration: a bus anyone may own names on, which is
# what a stand-in for the system bus needs.
read -r address bus_pid < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | paste -sd' ')
[ -n "${bus_pid:-}" ] || fail "dbus-daemon did not start"
export DBUS_SYSTEM_BUS_ADDRESS=$address

log=$(mktemp)
trap 'rm -f "$log"' EXIT
/usr/bin/python3 -m dbusmock --template logind --system </dev/null >"$log" 2>&1 &
mock_pid=$!
for _ in $(seq 100); do
  gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.login1 2>/dev/null | grep -q true && break
  kill -0 "$mock_pid" 2>/dev/null || fail "the logind mock exited: $(tail -3 "$log")"
  sleep 0.1
done
gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner org.freedesktop.login1 2>/dev/null | grep -q true ||
  fail "the logind mock did not take its name within 10 s"
echo "$address $bus_pid $mock_pid"
