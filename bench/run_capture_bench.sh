#!/usr/bin/env bash
# Capture-and-encode benchmark of the host core next to
#   ffmpeg -f x11grab -framerate 60 -video_size WxH -i :N -c:v libx264
#          -preset ultrafast -tune zerolatency -b:v 20M -maxrate 20M
#          -bufsize 666666 -g 600 -threads CORES -f null -
# (the host core's own encoder settings) on the same private Xvfb, at 60 fps
# and 20 Mbit/s, for the kinds of content painted by our own cheap X client
# (bench_x_painter): full motion, a 640x480 window moving over a static
# desktop, a static screen, typing in a terminal-like window and a 1280x800
# page scrolling. Then window capture of a real 640x480 window moving with
# changing content, next to capturing the whole display that shows it. Then
# the session alone on a 3840x2160 screen (frames per second reached).
#
# Each line is the median of ROUNDS rounds with their range in brackets; in
# each round both sides start afresh, warm up for 3 s and are measured over
# the same length of steady state (see bench_capture.cpp).
#
# Usage: bench/run_capture_bench.sh [build-dir] [seconds] [rounds]
#        (default: build, 10, 3)
# BENCH_VERBOSE=1 also prints each round and its latency distribution.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
rounds="${3:-3}"
bench="$build/bin/bench_capture"
painter="$build/bin/bench_x_painter"

for exe in "$bench" "$painter"; do
  [[ -x $exe ]] || { echo "error: $exe not found; build bench_capture and bench_x_painter" >&2; exit 1; }
done
command -v ffmpeg >/dev/null || { echo "error: ffmpeg not found" >&2; exit 1; }

xvfb_pid=""
painter_pid=""
cleanup() {
  [[ -n $painter_pid ]] && kill "$painter_pid" 2>/dev/null
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

start_xvfb() {
  local out
  out=$("$root/scripts/start-xvfb.sh" "$1")
  export DISPLAY=":${out% *}"
  xvfb_pid=${out#* }
}

run_content() {
  local content=$1 label=$2; shift 2
  "$painter" "$content" 60 &
  painter_pid=$!
  sleep 1
  "$bench" "$label" "$seconds" --rounds "$rounds" "$@"
  kill "$painter_pid"
  wait "$painter_pid" 2>/dev/null || true
  painter_pid=""
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg); median [range] of $rounds rounds of $seconds s"
start_xvfb 1920x1080
export BENCH_SIZE=1920x1080
run_content full full
run_content window window
run_content static static
run_content typing typing
run_content scrolling scrolling

# The painter prints its window's id once the window is up.
ids=$(mktemp)
"$painter" xwindow 60 >"$ids" &
painter_pid=$!
for _ in $(seq 50); do [[ -s $ids ]] && break; sleep 0.1; done
window_id=$(head -1 "$ids")
rm -f "$ids"
[[ -n $window_id ]] || { echo "error: the painter's window did not appear" >&2; exit 1; }
sleep 1
"$bench" xwindow "$seconds" --rounds "$rounds" --window "$window_id"
kill "$painter_pid"
wait "$painter_pid" 2>/dev/null || true
painter_pid=""
kill "$xvfb_pid"; xvfb_pid=""

start_xvfb 3840x2160
export BENCH_SIZE=3840x2160
run_content full 4k-full --no-reference
