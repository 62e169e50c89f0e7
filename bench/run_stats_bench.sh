#!/usr/bin/env bash
# Machine statistics: the CPU time of one read (bench_stats, against reading
# the same files raw), and the real headless host's CPU with one device
# subscribed to statistics against the same host idle, each over SECONDS.
# Goals: one read <= 2 ms; a subscriber costs <= 0.5 % of a core.
#
# Usage: bench/run_stats_bench.sh [build-dir] [seconds]   (default: build, 60)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-60}"
bin="$build/bin"
for exe in quorlaven_host quorlaven-device bench_stats; do
  [[ -x $bin/$exe ]] || { echo "error: $bin/$exe not found; build the benchmarks first" >&2; exit 1; }
done

work="$(mktemp -d)"
host_pid="" watch_pid=""
cleanup() {
  for pid in $watch_pid $host_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "== one statistics read, CPU time"
"$bin/bench_stats" --benchmark_min_time=2 2>/dev/null | grep -E "^BM_"

# shellcheck source=paired_host.sh
source "$root/bench/paired_host.sh"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Percent of one core the host used over the next $seconds.
host_share() {
  local before after
  before=$(cpu_ticks "$host_pid")
  sleep "$seconds"
  after=$(cpu_ticks "$host_pid")
  awk -v d=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.2f", 100 * d / hz / s }'
}

echo "== host CPU over $seconds s"
idle=$(host_share)
"$bin/quorlaven-device" stats "127.0.0.1:$port" --watch --json >"$work/stats.log" 2>&1 &
watch_pid=$!
sleep 1
watched=$(host_share)
received=$(grep -c '"cpu"' "$work/stats.log" || true)
echo "idle host:               $idle % of a core"
echo "one statistics watcher:  $watched % of a core ($received snapshots received)"
awk -v a="$watched" -v b="$idle" 'BEGIN { printf "cost of the watcher:     %.2f %% of a core (goal <= 0.5)\n", a - b }'
