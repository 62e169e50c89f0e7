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

# A user of its own, so the benchmark never touches real settings or pairings.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("",0)); print(s.getsockname()[1])')
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" QUORLAVEN_DEVICE_HOME="$work/device"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus"
export QUORLAVEN_TCP_PORT=$port QUORLAVEN_UDP_PORT=$((port + 1)) QUORLAVEN_HOST_NAME="Bench Host"
mkdir -m 700 "$work/run"

"$bin/quorlaven_host" --headless >"$work/host.log" 2>&1 &
host_pid=$!
wait_for() {  # text in the host's output, within 10 s
  for _ in $(seq 100); do grep -q "$1" "$work/host.log" && return 0; sleep 0.1; done
  echo "error: the host did not print \"$1\":" >&2; cat "$work/host.log" >&2; exit 1
}
wait_for "on TCP port $port"
"$bin/quorlaven-device" pair "127.0.0.1:$port" >"$work/pair.log" 2>&1 &
pair_pid=$!
wait_for "Pairing request from "
"$bin/quorlaven_host" --approve >/dev/null
wait "$pair_pid" || { echo "error: pairing failed:" >&2; cat "$work/pair.log" >&2; exit 1; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "== stream: 1920x1080 full motion, 60 fps target, 20 Mbit/s, UDP over loopback"
"$bin/bench_stream" "127.0.0.1:$port" "$seconds" "$host_pid" | tee "$work/stream.txt"
kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""

echo "== host core alone on the same content (capture and encode)"
BENCH_SIZE=1920x1080 "$bin/bench_capture" full "$seconds" --no-reference | tee "$work/core.txt"

stream_ms=$(sed -n 's/^host CPU: \([0-9.]*\) ms per frame.*/\1/p' "$work/stream.txt")
core_ms=$(sed -n 's/.*ours: .* fps *\([0-9.]*\) ms CPU\/frame.*/\1/p' "$work/core.txt")
awk -v s="$stream_ms" -v c="$core_ms" \
  'BEGIN { if (c > 0) printf "host CPU per frame, streaming / capture+encode: %.2fx\n", s / c }'
