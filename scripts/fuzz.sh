#!/usr/bin/env bash
# Builds the libFuzzer harnesses (preset "fuzz") and runs each one for SECONDS
# (default 20) over a copy of its seed corpus, so the seeds in the tree stay
# small, JOBS (default 2) at a time. Prints the executions per harness; fails
# when a harness finds a fault, leaving the reproducer and the log in
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$PWD
bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz ${JOBS:+-j "$JOBS"}

bin=build-fuzz/bin
work=build-fuzz/corpus
findings=build-fuzz/findings
mkdir -p "$work" "$findings"
jobs=${JOBS:-2}

# Runs one harness; its result line goes to findings/NAME.result so the
# harnesses can run side by side and still report in order.
run_harness() {
  local harness=$1 name corpus log status=0 runs
  name=$(basename "$harness")
  corpus="$work/$name"
  log="$findings/$name.log"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp -r tests/fuzz/corpus/"$name"/. "$corpus"/ 2>/dev/null || true
  "$harness" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    printf '%-24s %12s executions\n' "$name" "${runs:-?}" >"$findings/$name.result"
  else
    {
      printf '%-24s %12s executions  FAILED (see %s)\n' "$name" "${runs:-?}" "$log"
      grep -E '^(==[0-9]+==ERROR|SUMMARY|.*invariant broken|artifact_prefix|Test unit written)' "$log" | head -5 || true
    } >"$findings/$name.result"
    touch "$findings/$name.failed"
  fi
}

rm -f "$findings"/*.result "$findings"/*.failed
harnesses=("$bin"/fuzz_*)
running=0
for harness in "${harnesses[@]}"; do
  run_harness "$harness" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

failed=()
for harness in "${harnesses[@]}"; do
  name=$(basename "$harness")
  cat "$findings/$name.result"
  if [ -e "$findings/$name.failed" ]; then
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Faults found by: ${failed[*]}" >&2
  exit 1
fi
