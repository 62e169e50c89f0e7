#!/usr/bin/env bash
# Host-side CPU time per handshake next to the floor measured in the same run:
# one P-256 key generation + one ECDH + one ECDSA verification, with the same
# code the handshakes use. Goal: reconnect and pairing (up to the approval)
# within 2x that floor. Also shown: the sockets and event loop alone (the
# reconnect's frames with no work on them), and what is left of each
# handshake after both floors.
# Usage: bench/run_handshake_bench.sh [build-dir] [rounds]   (default: build, 3)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
rounds="${2:-3}"
bench="$build/bin/bench_handshake"
[[ -x "$bench" ]] || { echo "error: $bench not found; build bench_handshake first" >&2; exit 1; }

csv="$(mktemp)"
trap 'rm -f "$csv"' EXIT
# One process per benchmark (each sets up its own host); the rounds
# interleave them so that a busy machine weighs on all alike.
for _ in $(seq "$rounds"); do
    for filter in CryptoFloor SocketFloor Reconnect Pairing; do
        "$bench" --benchmark_format=csv --benchmark_min_time=2 --benchmark_filter="$filter" 2>/dev/null |
            grep '^"BM_'
    done
done >"$csv"

# Per round: the handshake's time over the floor of the same round.
awk -F, '
    { name = $1; gsub(/"/, "", name); sub(/\/.*/, "", name); us = ($5 == "\"ms\"") ? $3 * 1000 : $3 }
    name == "BM_CryptoFloor" { floor = us; floors = floors sprintf(" %.0f", us); next }
    name == "BM_SocketFloor" { sockets = us; socketFloors = socketFloors sprintf(" %.0f", us); next }
    { ratio = us / floor; sum[name] += ratio; n[name]++
      rest[name] = rest[name] sprintf(" %.0f", us - floor - sockets)
      if (!(name in lo) || ratio < lo[name]) lo[name] = ratio
      if (!(name in hi) || ratio > hi[name]) hi[name] = ratio
      times[name] = times[name] sprintf(" %.0f", us) }
    END {
        printf "floor (keygen + ECDH + verify), us per round:%s\n", floors
        printf "sockets and event loop alone, us per round:%s\n", socketFloors
        printf "%-26s %-22s %8s %14s %6s\n", "handshake", "host CPU us per round", "ratio", "spread", "goal"
        for (name in sum) {
            mean = sum[name] / n[name]
            printf "%-26s %-22s %8.2f %6.2f..%-6.2f %6s\n", name, times[name], mean, lo[name], hi[name],
                   (mean <= 2 ? "met" : "NOT met")
        }
        for (name in rest)
            printf "%s beyond both floors, us per round:%s\n", name, rest[name]
    }' "$csv"
