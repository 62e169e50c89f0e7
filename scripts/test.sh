#!/usr/bin/env bash
# Builds everything and runs every test. This is what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the tree, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR=$PWD
bash scripts/build.sh default
# The packages the Package.* tests check.
bash scripts/package.sh >/dev/null
ctest --preset default -j2 "$@"
# Every parser of untrusted bytes, fuzzed for a bounded time; a crash fails
# the run and leaves its reproducer in build-fuzz/findings/.
bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-15}"
