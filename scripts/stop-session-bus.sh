#!/usr/bin/env bash
# Stops a session bus started by start-session-bus.sh together with the
# desktop services it activated: the accessibility bus launcher (and the bus
# daemon it runs), the accessibility registry and dconf-service. The bus
# starts them detached, so they are found as the bus's peers, by the PIDs the
# bus reports, and only programs of those names are ended.
#
#   stop-session-bus.sh ADDRESS PID
set -euo pipefail
address=${1:?usage: stop-session-bus.sh ADDRESS PID}
bus=${2:?usage: stop-session-bus.sh ADDRESS PID}

ask() {
  timeout 5 dbus-send --bus="$address" --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus "org.freedesktop.DBus.$1" "${@:2}" 2>/dev/null || true
}

victims=()
for name in $(ask ListNames | grep -o '":[0-9.]*"' | tr -d '"'); do
  pid=$(ask GetConnectionUnixProcessID "string:$name" | awk '/uint32/ {print $2}')
  [ -n "$pid" ] || continue
  case "$(cat "/proc/$pid/comm" 2>/dev/null)" in
    at-spi-bus-laun*)
      victims+=($(ps -o pid= --ppid "$pid" 2>/dev/null) "$pid") ;;
    at-spi2-registr* | dconf-service)
      victims+=("$pid") ;;
  esac
done
for pid in "${victims[@]}" "$bus"; do
  kill "$pid" 2>/dev/null || true
done
