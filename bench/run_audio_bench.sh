#!/usr/bin/env bash
# Sound on loopback: the real headless host captures a private PulseAudio
# server's default output, a paired device (bench_audio) listens as Opus while
# tone bursts are played into that output. Figures: onset latency from the
# server playing a burst to the device having decoded it (p50/p95), and the
# host's CPU while it streams.
#
# Usage: bench/run_audio_bench.sh [build-dir] [bursts]   (default: build, 40)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bursts="${2:-40}"
bin="$build/bin"
for exe in quorlaven_host quorlaven-device bench_audio; do
  [[ -x $bin/$exe ]] || { echo "error: $bin/$exe not found; build the benchmarks first" >&2; exit 1; }
done

work="$(mktemp -d)"
pulse_pid="" host_pid=""
cleanup() {
  for pid in $host_pid $pulse_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

eval "$("$root/scripts/start-pulseaudio.sh" "$work/pulse")"
pulse_pid=$QV_PULSE_PID
export PULSE_SERVER

# shellcheck source=paired_host.sh
source "$root/bench/paired_host.sh"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "== sound: $bursts bursts of 1 kHz, 500 ms apart; device on loopback, Opus"
"$bin/bench_audio" "127.0.0.1:$port" "$host_pid" "$bursts"
