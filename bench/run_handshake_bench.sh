#!/usr/bin/env bash
# Host-side CPU time per handshake next to OpenSSL's own cost of one P-256
# ECDH plus one ECDSA verification, measured in the same run.
# Usage: bench/run_handshake_bench.sh [build-dir]   (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bin/bench_handshake"
[[ -x "$bench" ]] || { echo "error: $bench not found; build bench_handshake first" >&2; exit 1; }

csv="$(mktemp)"
trap 'rm -f "$csv"' EXIT
# One process per benchmark: each sets up its own host.
for filter in Reconnect Pairing; do
    "$bench" --benchmark_format=csv --benchmark_min_time=2 --benchmark_filter="$filter" 2>/dev/null
done >"$csv"

speed="$(openssl speed -seconds 2 ecdhp256 ecdsap256 2>/dev/null)"
# Rows "256 bits ecdsa (nistp256) ... sign/s verify/s" and "256 bits ecdh (nistp256) ... op/s";
# the rates are precise, the seconds columns are rounded.
verify_rate="$(awk '/ecdsa \(nistp256\)/ && $1 == 256 { print $NF }' <<<"$speed" | tail -1)"
ecdh_rate="$(awk '/ecdh \(nistp256\)/ && $1 == 256 { print $NF }' <<<"$speed" | tail -1)"
[[ -n "$verify_rate" && -n "$ecdh_rate" ]] || { echo "error: could not read openssl speed" >&2; exit 1; }
verify_us="$(awk -v r="$verify_rate" 'BEGIN { printf "%.1f", 1e6 / r }')"
ecdh_us="$(awk -v r="$ecdh_rate" 'BEGIN { printf "%.1f", 1e6 / r }')"
floor_us="$(awk -v a="$verify_us" -v b="$ecdh_us" 'BEGIN { printf "%.1f", a + b }')"
echo "OpenSSL floor: ECDH ${ecdh_us} us + ECDSA verify ${verify_us} us = ${floor_us} us"

printf '%-40s %12s %8s\n' "handshake" "host CPU us" "ratio"
grep '^"BM_' "$csv" | while IFS=, read -r name _ real _ unit _; do
    name="${name//\"/}"
    us="$real"
    [[ "$unit" == '"ms"' ]] && us="$(awk -v v="$real" 'BEGIN { print v * 1000 }')"
    ratio="$(awk -v a="$us" -v b="$floor_us" 'BEGIN { printf "%.2f", a / b }')"
    printf '%-40s %12.1f %8s\n' "$name" "$us" "$ratio"
done
