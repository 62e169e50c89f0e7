#!/usr/bin/env bash
# Starts a private system bus and an avahi-daemon on it that only uses the
# loopback interface, with all their files under FOLDER, so tests can
# advertise and browse without touching the machine's network or services.
# With --no-publishing the daemon refuses every service registration, as one
# whose administrator disabled publishing does.
# Prints shell assignments: DBUS_SYSTEM_BUS_ADDRESS, and the pids to stop.
# Usage: start-avahi.sh FOLDER [--no-publishing]
set -euo pipefail
folder=${1:?usage: start-avahi.sh FOLDER [--no-publishing]}
publishing=yes
[ "${2:-}" = "--no-publishing" ] && publishing=no
mkdir -p "$folder"
for tool in dbus-daemon avahi-daemon; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/install-deps.sh)" >&2; exit 1; }
done
if pgrep -x avahi-daemon >/dev/null; then
  echo "another avahi-daemon is running; it would answer on the same mDNS port" >&2
  exit 1
fi

cat >"$folder/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$folder/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
cat >"$folder/avahi.conf" <<CONF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-workstation=no
publish-hinfo=no
publish-addresses=yes
disable-user-service-publishing=$([ "$publishing" = yes ] && echo no || echo yes)
[reflector]
[rlimits]
CONF

read -r bus_pid < <(dbus-daemon --config-file="$folder/bus.conf" --fork --print-pid=1 --nopidfile)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$folder/system_bus_socket"
mkdir -p /run/avahi-daemon
rm -f /run/avahi-daemon/pid
avahi-daemon --daemonize --no-chroot --no-drop-root --no-rlimits -f "$folder/avahi.conf" \
  2>"$folder/avahi.log" || { kill "$bus_pid"; echo "avahi-daemon did not start: $(cat "$folder/avahi.log")" >&2; exit 1; }
for _ in $(seq 100); do
  # Running (state 2): its host name is established, so registrations are
  # answered at once rather than once probing ends.
  if dbus-send --system --print-reply --dest=org.freedesktop.Avahi / \
      org.freedesktop.Avahi.Server.GetState 2>/dev/null | grep -q 'int32 2'; then
    echo "DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS"
    echo "QV_BUS_PID=$bus_pid"
    echo "QV_AVAHI_PID=$(cat /run/avahi-daemon/pid 2>/dev/null || pgrep -n -x avahi-daemon)"
    exit 0
  fi
  sleep 0.1
done
echo "avahi-daemon did not appear on the private bus: $(cat "$folder/avahi.log")" >&2
kill "$bus_pid" 2>/dev/null || true
exit 1
