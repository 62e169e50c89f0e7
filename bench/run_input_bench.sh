#!/usr/bin/env bash
# Input latency on loopback: the real headless host shows a 1280x720 Xvfb, a
# paired device (bench_input) sends pointer moves and an X window on that
# display times each until it sees the motion; the same for a local XTest
# client as the reference. Figures: p50/p95 latency, their ratio to the
# reference, and the host's CPU per 1000 moves. Then 100 characters without a
# key in the layout: how long they take to arrive, and the longest answer to a
# second session's clock probes meanwhile (the event loop's stall).
#
# Usage: bench/run_input_bench.sh [build-dir] [count]   (default: build, 1000)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
count="${2:-1000}"
bin="$build/bin"
for exe in quorlaven_host quorlaven-device bench_input; do
  [[ -x $bin/$exe ]] || { echo "error: $bin/$exe not found; build the benchmarks first" >&2; exit 1; }
done

work="$(mktemp -d)"
xvfb_pid="" host_pid=""
cleanup() {
  for pid in $host_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

out=$("$root/scripts/start-xvfb.sh" 1280x720)
export DISPLAY=":${out% *}"
xvfb_pid=${out#* }

# shellcheck source=paired_host.sh
source "$root/bench/paired_host.sh"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "== input: $count pointer moves, device on loopback, host on a 1280x720 Xvfb"
"$bin/bench_input" "127.0.0.1:$port" "$host_pid" "$count"
