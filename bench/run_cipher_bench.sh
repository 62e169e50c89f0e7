#!/usr/bin/env bash
# Measures the control channel cipher against OpenSSL on this machine in the
# same run and prints, per message size, our MB/s, OpenSSL's MB/s and the ratio.
#
# Two references: `openssl speed -evp chacha20-poly1305` (one long stream, no
# per-message nonce, final or tag) and the bench's own EvpPerMessageSeal (the
# bare EVP calls one sealed message needs). The first is the stated goal's
# reference; the second shows what is our own overhead.
# Usage: bench/run_cipher_bench.sh [build-dir]   (default: build)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
bench="$build/bin/bench_channel_cipher"
sizes=(64 1100 65536)

if [[ ! -x "$bench" ]]; then
    echo "error: $bench not found; build the bench_channel_cipher target first" >&2
    exit 1
fi
command -v openssl >/dev/null || { echo "error: openssl command not found" >&2; exit 1; }

ours_csv="$(mktemp)"
trap 'rm -f "$ours_csv"' EXIT
echo "running bench_channel_cipher ..." >&2
"$bench" --benchmark_format=csv >"$ours_csv" 2>/dev/null

declare -A speed floor
for n in "${sizes[@]}"; do
    echo "running openssl speed for $n bytes ..." >&2
    # The last line reads "ChaCha20-Poly1305  <rate>k", in 1000s of bytes per second.
    rate_k="$(openssl speed -evp chacha20-poly1305 -bytes "$n" -seconds 1 2>/dev/null |
        awk '/^ChaCha20-Poly1305/ { sub(/k$/, "", $2); print $2 }')"
    if [[ -z "$rate_k" ]]; then
        echo "error: could not read openssl speed output for $n bytes" >&2
        exit 1
    fi
    speed[$n]="$(awk -v k="$rate_k" 'BEGIN { printf "%.1f", k / 1000 }')"
done

# CSV columns: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
rows="$(tail -n +2 "$ours_csv" | tr -d '"' | awk -F, '$1 ~ /^BM_/ && $6 != "" {
    split($1, p, "/"); printf "%s %s %.1f\n", p[1], p[2], $6 / 1e6 }')"
while read -r name n mbs; do
    [[ "$name" == BM_EvpPerMessageSeal ]] && floor[$n]="$mbs"
done <<<"$rows"

printf '%-10s %6s %10s %13s %6s %13s %6s\n' op bytes "ours MB/s" "openssl speed" ratio \
    "EVP/message" ratio
while read -r name n mbs; do
    [[ "$name" == BM_ChannelCipher* ]] || continue
    awk -v op="${name#BM_ChannelCipher}" -v n="$n" -v ours="$mbs" -v s="${speed[$n]}" \
        -v f="${floor[$n]:-0}" 'BEGIN {
        printf "%-10s %6d %10.1f %13.1f %6.2f %13.1f %6.2f\n", op, n, ours, s, ours / s, f,
            (f > 0 ? ours / f : 0)
    }'
done <<<"$rows"
