#!/usr/bin/env bash
# Input latency on loopback: the real headless host shows a 1280x720 Xvfb, a
# paired device (bench_input) sends pointer moves and an X window on that
# display times each until it sees the motion; the same for a local XTest
# client as the reference. Figures: p50/p95 latency, their ratio to the
# reference, and the host's CPU per 1000 moves.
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
echo "== input: $count pointer moves, device on loopback, host on a 1280x720 Xvfb"
"$bin/bench_input" "127.0.0.1:$port" "$host_pid" "$count"
