#!/usr/bin/env bash
# End-to-end picture stream on loopback: the real headless host captures a
# 1920x1080 Xvfb on which our painter keeps the whole screen moving at 60 fps,
# and a paired device (bench_stream) receives over UDP and decodes. Then the
# host core's own capture-and-encode benchmark runs on the same content, so
# the host's CPU per frame can be given as a ratio to it (the streaming layer's
# share). All of that RUNS times, each run with a host of its own, and at the
# end one table: each figure's median and range over the runs.
#
# Usage: bench/run_stream_bench.sh [build-dir] [seconds] [runs]
#        (default: build, 10, 8)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
seconds="${2:-10}"
runs="${3:-8}"
bin="$build/bin"
for exe in quorlaven_host quorlaven-device bench_stream bench_capture bench_x_painter; do
  [[ -x $bin/$exe ]] || { echo "error: $bin/$exe not found; build the benchmarks first" >&2; exit 1; }
done

top="$(mktemp -d)"
xvfb_pid="" painter_pid="" host_pid=""
cleanup() {
  for pid in $host_pid $painter_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$top"
}
trap cleanup EXIT

out=$("$root/scripts/start-xvfb.sh" 1920x1080)
export DISPLAY=":${out% *}"
xvfb_pid=${out#* }
"$bin/bench_x_painter" full 60 &
painter_pid=$!

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== stream: 1920x1080 full motion, 60 fps target, 20 Mbit/s, UDP over loopback, $runs runs of $seconds s"

# The number after a pattern's text in a file: figure FILE SED-REGEX [NTH]
figure() {
  sed -n "s/$2/\\1/p" "$1" | sed -n "${3:-1}p"
}

rows="$top/rows"
for run in $(seq "$runs"); do
  echo "-- run $run of $runs (load $(cut -d' ' -f1 /proc/loadavg))"
  work="$top/run$run"
  mkdir "$work"
  # The host watches its event loop; bench_stream reads the figures back.
  export QV_LOOP_STALL_FILE="$work/loop-stalls"
  # shellcheck source=paired_host.sh
  source "$root/bench/paired_host.sh"
  "$bin/bench_stream" "127.0.0.1:$port" "$seconds" "$host_pid" | tee "$work/stream.txt"
  kill "$host_pid"; wait "$host_pid" 2>/dev/null || true; host_pid=""

  # The host core alone on the same content (capture and encode).
  BENCH_SIZE=1920x1080 "$bin/bench_capture" full "$seconds" --no-reference --rounds 1 |
    tee "$work/core.txt"

  s="$work/stream.txt"
  host_ms=$(figure "$s" '^host CPU: \([0-9.]*\) ms per frame.*')
  core_ms=$(figure "$work/core.txt" '.*ours: .* fps *\([0-9.]*\) \[[^]]*\] ms CPU\/frame.*')
  ratio=$(awk -v s="$host_ms" -v c="$core_ms" 'BEGIN { printf "%.2f", (c > 0) ? s / c : 0 }')
  echo "host CPU per frame, streaming / capture+encode: ${ratio}x"
  printf '%s\n' \
    "$(figure "$s" '^pictures decoded: \([0-9.]*\) fps.*')" \
    "$(figure "$s" '^capture-to-decoded latency: median \([0-9.]*\) ms.*')" \
    "$(figure "$s" '^capture-to-decoded latency: .*p95 \([0-9.]*\) ms.*')" \
    "$(figure "$s" '^capture-to-received latency: median \([0-9.]*\) ms.*')" \
    "$(figure "$s" '^capture-to-received latency: .*p95 \([0-9.]*\) ms.*')" \
    "$host_ms" "$ratio" \
    "$(figure "$s" '^  pictures decoded: .* fps, \([0-9.]*\) % of the unloaded rate.*')" \
    "$(figure "$s" '^host event loop: longest stall \([0-9.]*\) ms.*' 1)" \
    "$(figure "$s" '^host event loop: longest stall \([0-9.]*\) ms.*' 2)" |
    paste -sd' ' >>"$rows"
done

# One line per figure: median [lowest-highest] over the runs.
echo "== summary over $runs runs: median [range]"
names=("pictures decoded, fps" "capture to decoded p50, ms" "capture to decoded p95, ms"
  "capture to received p50, ms" "capture to received p95, ms" "host CPU per frame, ms"
  "host / capture+encode alone, x" "flooded picture rate, % of unloaded"
  "longest loop stall, ms" "longest loop stall flooded, ms")
for column in "${!names[@]}"; do
  cut -d' ' -f$((column + 1)) "$rows" | grep -v '^$' | sort -g |
    awk -v name="${names[$column]}" '
      { v[NR] = $1 }
      END {
        if (NR == 0) { printf "| %-38s | - |\n", name; exit }
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "| %-38s | %.2f [%.2f-%.2f] |\n", name, m, v[1], v[NR]
      }'
done
awk -F'[ ]' '$2 != "" && $2 <= 10 && $3 <= 14 { met++ }
  END { printf "runs with decoded p50 <= 10 ms and p95 <= 14 ms: %d of %d\n", met, NR }' "$rows"
