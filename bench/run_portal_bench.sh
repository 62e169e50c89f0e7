#!/usr/bin/env bash
# The Wayland capture paths, wlroots' (headless sway) and the desktop
# portal's (headless mutter, PipeWire, the portal), against the X11 path
# (Xvfb) in the same run, on the same content painted by the same Qt program
# on each (bench_qt_painter): a 640x480 panel with changing content moving
# at 60 fps over a still screen, then a still screen. Our process's CPU per frame, its share of a core and
# the capture-to-packet latency, each the median [range] of ROUNDS rounds
# (see bench_capture.cpp), then the ratio of the medians.
#
# Usage: bench/run_portal_bench.sh [build-dir] [seconds] [rounds]
#        (default: build, 10, 3)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
rounds="${3:-3}"
bench="$build/bin/bench_capture"
painter="$build/bin/bench_qt_painter"
for exe in "$bench" "$painter"; do
  [[ -x $exe ]] || { echo "error: $exe not found; build bench_capture and bench_qt_painter" >&2; exit 1; }
done

size=1280x720
export BENCH_SIZE=$size
pids=()
session_group=""
runtime=""
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n $session_group ]] && kill -TERM -"$session_group" 2>/dev/null
  [[ -n $runtime ]] && rm -rf "$runtime"
  return 0
}
trap cleanup EXIT

out=$(mktemp -d)
# Starts the painter in MODE and waits until its picture is up.
paint() {
  "$painter" "$1" 60 >"$out/painter" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do grep -q shown "$out/painter" && return 0; sleep 0.1; done
  echo "error: the painter did not show its window" >&2
  exit 1
}
stop_painter() {
  kill "${pids[-1]}" 2>/dev/null || true
  wait "${pids[-1]}" 2>/dev/null || true
  unset 'pids[-1]'
}
measure() {  # LABEL: one line of bench_capture, ours only
  "$bench" "$1" "$seconds" --rounds "$rounds" --no-reference | tee -a "$out/lines"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); median [range] of $rounds rounds of $seconds s at $size"

# X11: Xvfb of the same size, the painter through xcb.
x=$("$root/scripts/start-xvfb.sh" "$size")
pids+=("${x#* }")
(
  export DISPLAY=":${x% *}" QT_QPA_PLATFORM=xcb QVHC_BACKEND=x11
  unset WAYLAND_DISPLAY
  paint window
  measure x11-win
  stop_painter
  paint static
  measure x11-still
  stop_painter
)
kill "${pids[-1]}"; unset 'pids[-1]'

# wlroots: headless sway, driven through its own protocols (no dialog).
# First, so that a portal that does not answer under load costs no figures.
while IFS='=' read -r key value; do
  case $key in
    PGID) session_group=$value ;;
    XDG_RUNTIME_DIR) runtime=$value ;;
    *) export "$key=$value" ;;
  esac
done < <(bash "$root/scripts/start-sway-session.sh" "$size")
(
  unset DISPLAY
  export QT_QPA_PLATFORM=wayland QVHC_BACKEND=wlroots
  paint window
  measure wlroots-win
  stop_painter
  paint static
  measure wlroots-still
  stop_painter
)
kill -TERM -"$session_group" 2>/dev/null || true
rm -rf "$runtime"
session_group=""
runtime=""
unset WAYLAND_DISPLAY SWAYSOCK

# Wayland: the session, the dialog answered once (the portal session lasts
# for the whole bench_capture process, so each measurement asks once).
while IFS='=' read -r key value; do
  case $key in
    PGID) session_group=$value ;;
    XDG_RUNTIME_DIR) runtime=$value; export "$key=$value" ;;
    *) export "$key=$value" ;;
  esac
done < <(bash "$root/scripts/start-wayland-session.sh" "$size")
unset DISPLAY
export QT_QPA_PLATFORM=wayland QVHC_BACKEND=portal
/usr/bin/python3 "$root/tests/portal/answer_sharing_dialog.py" allow >/dev/null &
pids+=($!)
paint window
measure portal-win
stop_painter
paint static
measure portal-still
stop_painter

# CPU per frame: each Wayland path over X11, from the medians.
awk '
  / ours: / { for (i = 1; i <= NF; i++) if ($(i+2) == "ms" && $(i+3) == "CPU/frame") cpf[$1] = $i }
  END {
    if (cpf["x11-win"] > 0 && cpf["portal-win"] > 0)
      printf "moving panel: portal/x11 CPU per frame %.2fx (goal <= 1.25x)\n", cpf["portal-win"] / cpf["x11-win"]
    if (cpf["x11-win"] > 0 && cpf["wlroots-win"] > 0)
      printf "moving panel: wlroots/x11 CPU per frame %.2fx (goal <= 1.0x)\n", cpf["wlroots-win"] / cpf["x11-win"]
  }' "$out/lines"
rm -rf "$out"
