#!/usr/bin/env bash
# Load and bad input against the real host while two viewers keep watching;
# see bench/load_test.py. Usage: bench/run_load_test.sh [build-dir] [--quick]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true
exec /usr/bin/python3 "$root/bench/load_test.py" "$build/bin" "$@"
