#!/usr/bin/env bash
# End-to-end picture stream on loopback: the real headless host captures a
# 1920x1080 Xvfb on which our painter keeps the whole screen moving at 60 fps,
# and a paired device (bench_stream) receives over UDP and decodes. Then the
# host core's own capture-and-encode benchmark runs on the same content, so
# the host's CPU per frame can be given as a ratio to it (the streaming layer's
# share).
#
# Usage: bench/run_stream_bench.sh [build-dir] [seconds]   (default: build, 10)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
bin="$build/bin"
for exe in quorlaven_host quorlaven-device bench_stream bench_capture bench_x_painter; do
  [[ -x $bin/$exe ]] || { echo "error: $bin/$exe not found; build the benchmarks first" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid="" painter_pid="" host_pid=""
cleanup() {
  for pid in $host_pid $painter_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

out=$("$root/scripts/start-xvfb.sh" 1920x1080)
export DISPLAY=":${out% *}"
xvfb_pid=${out#* }
"$bin/bench_x_painter" full 60 &
painter_pid=$!

# The host watches its event loop; bench_stream reads the figures back.
export QV_LOOP_STALL_FILE="$work/loop-stalls"
# shellcheck source=paired_host.sh
source "$root/bench/paired_host.sh"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "== stream: 1920x1080 full motion, 60 fps target, 20 Mbit/s, UDP over loopback"
"$bin/bench_stream" "127.0.0.1:$port" "$seconds" "$host_pid" | tee "$work/stream.txt"
kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""

echo "== host core alone on the same content (capture and encode)"
BENCH_SIZE=1920x1080 "$bin/bench_capture" full "$seconds" --no-reference | tee "$work/core.txt"

stream_ms=$(sed -n 's/^host CPU: \([0-9.]*\) ms per frame.*/\1/p' "$work/stream.txt")
core_ms=$(sed -n 's/.*ours: .* fps *\([0-9.]*\) \[[^]]*\] ms CPU\/frame.*/\1/p' "$work/core.txt")
awk -v s="$stream_ms" -v c="$core_ms" \
  'BEGIN { if (c > 0) printf "host CPU per frame, streaming / capture+encode: %.2fx\n", s / c }'
