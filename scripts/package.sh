#!/usr/bin/env bash
# Builds the Debian packages (quorlaven-host, quorlaven-device) from the
# default build into build/package/, then lists them. Only the installed
# targets are built, so after scripts/build.sh this takes seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_BASEDIR=$PWD
jobs=${QV_JOBS:-2}
cmake --preset default >/dev/null
cmake --build build -j"$jobs" --target quorlaven_host qv_hostcore qv_opus quorlaven-device quorlaven_host_service
rm -rf build/package
(cd build && cpack -G DEB -C RelWithDebInfo >/dev/null)
ls build/package/*.deb
