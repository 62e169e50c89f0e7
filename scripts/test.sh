#!/usr/bin/env bash
# Builds everything and runs every test. This is what CI runs.
#   scripts/test.sh [CTEST ARGS]             the release build, the packages, the fuzzers
#   scripts/test.sh --sanitize [CTEST ARGS]  the whole suite built with AddressSanitizer,
#                                            UndefinedBehaviorSanitizer and LeakSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
# How long the whole run took, said at its end whether it passed or not.
trap 'echo "scripts/test.sh took $((SECONDS / 60)) min $((SECONDS % 60)) s."' EXIT
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Paths relative to the tree, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR=$PWD
if [ "${1:-}" = --sanitize ]; then
  shift
  bash scripts/build.sh asan
  # Any report fails the test that caused it. The runtime's own tracking of
  # dynamic TLS guesses a block's bounds from the bytes before it whenever
  # the block sits 16 bytes into a page, and then scans a range that is not
  # memory (the leak check dies with "Tracer caught signal 11"). Without that
  # tracking those blocks are still found through glibc's heap-allocated
  # table of them, so no root is lost.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  # The package checks look at the release build's packages, not these. The
  # unlock checks run PAM through pam_wrapper, which opens libpam with
  # RTLD_DEEPBIND: the sanitizer runtime refuses that by design.
  ctest --preset asan -j2 -E '^(Package|UnlockTest|LockScreenEndToEnd)[.]' "$@"
  exit
fi
bash scripts/build.sh default
# The packages the Package.* tests check.
bash scripts/package.sh >/dev/null
ctest --preset default -j2 "$@"
# Every parser of untrusted bytes, fuzzed for a bounded time; a crash fails
# the run and leaves its reproducer in build-fuzz/findings/.
bash scripts/fuzz.sh "${QV_FUZZ_SECONDS:-15}"
