#!/usr/bin/env bash
# Menus and text editing through the accessibility bus: a GTK window with a
# menu bar of 10 menus x 20 items and a focused 1000-character entry, on a
# private Xvfb, openbox and session bus. bench_automation measures the host
# core (menu bar read time; the automation worker's CPU while the text state
# is asked for every 150 ms); atspi_reference.py does the same work with
# pyatspi as the reference. Goals: a menu bar read within 50 ms, the text
# snapshot within 1 % of a core.
#
# Usage: bench/run_automation_bench.sh [build-dir] [reads] [seconds]   (default: build, 30, 10)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
reads="${2:-30}"
seconds="${3:-10}"
bench="$build/bin/bench_automation"
[[ -x $bench ]] || { echo "error: $bench not found; build bench_automation first" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid="" openbox_pid="" bus_pid="" bus_address="" window_pid="" feeder_pid=""
cleanup() {
  for pid in $feeder_pid $window_pid; do kill "$pid" 2>/dev/null || true; done
  [[ -n $bus_pid ]] && "$root/scripts/stop-session-bus.sh" "$bus_address" "$bus_pid"
  for pid in $openbox_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

out=$("$root/scripts/start-xvfb.sh" 1920x1080)
export DISPLAY=":${out% *}"
xvfb_pid=${out#* }
openbox_pid=$("$root/scripts/start-openbox.sh" "$DISPLAY")
# The accessibility bus launcher keeps its switch in memory, not in the
# user's settings.
export GSETTINGS_BACKEND=memory
out=$("$root/scripts/start-session-bus.sh")
bus_address=${out% *}
bus_pid=${out#* }
export DBUS_SESSION_BUS_ADDRESS=$bus_address

mkfifo "$work/in"
sleep 100000 >"$work/in" &
feeder_pid=$!
/usr/bin/python3 "$root/tests/hostcore/helpers/accessible_window.py" --menus 10 --items 20 \
  <"$work/in" >"$work/out" 2>"$work/err" &
window_pid=$!
for _ in $(seq 100); do
  grep -q '^window ' "$work/out" 2>/dev/null && break
  sleep 0.1
done
window=$(sed -n 's/^window //p' "$work/out")
[[ -n $window ]] || { echo "error: the GTK window did not appear: $(tail -3 "$work/err")" >&2; exit 1; }
printf '{"focus": "entry", "set": "%s", "caret": 500}\n' "$(head -c 1000 /dev/zero | tr '\0' a)" >"$work/in"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "== menu bar of 10 menus x 20 items, $reads reads; text state every 150 ms for $seconds s"
ours=$("$bench" "$window" "$reads" "$seconds" | tee /dev/stderr | sed -n 's/^RESULT //p')
ref_menu=$(/usr/bin/python3 -W ignore::DeprecationWarning "$root/bench/atspi_reference.py" menubar "$window_pid" "$reads" |
  sed -n 's/^RESULT menu_ms=//p')
ref_text=$(/usr/bin/python3 -W ignore::DeprecationWarning "$root/bench/atspi_reference.py" text "$window_pid" "$seconds" |
  sed -n 's/^RESULT text_cpu_percent=//p')
menu_ms=$(sed -n 's/.*menu_ms=\([0-9.]*\).*/\1/p' <<<"$ours")
text_cpu=$(sed -n 's/.*text_cpu_percent=\([0-9.]*\).*/\1/p' <<<"$ours")
echo "reference (pyatspi): menu bar read $ref_menu ms, text snapshot $ref_text % of a core"
awk -v m="$menu_ms" -v rm="$ref_menu" -v t="$text_cpu" -v rt="$ref_text" 'BEGIN {
  printf "menu bar read: %.2f ms (goal <= 50 ms), %.2fx the reference\n", m, m / rm
  printf "text snapshot: %.3f %% of a core (goal <= 1 %%), %.2fx the reference\n", t, (rt > 0 ? t / rt : 0)
}'
