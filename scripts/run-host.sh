#!/usr/bin/env bash
# Builds and runs the host in the terminal. Extra arguments go to the host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh default >/dev/null
exec build/bin/quorlaven_host --headless "$@"
