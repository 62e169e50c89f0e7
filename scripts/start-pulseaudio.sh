#!/usr/bin/env bash
# Starts a private PulseAudio sound server for a test, its files under FOLDER,
# with one null sink ("test_sink") as the default output. Prints shell
# assignments: PULSE_SERVER (for clients) and QV_PULSE_PID (to stop it).
# Usage: start-pulseaudio.sh FOLDER
set -euo pipefail
folder=${1:?usage: start-pulseaudio.sh FOLDER}
command -v pulseaudio >/dev/null || { echo "pulseaudio is missing (run scripts/install-deps.sh)" >&2; exit 1; }
command -v pactl >/dev/null || { echo "pactl is missing (run scripts/install-deps.sh)" >&2; exit 1; }
mkdir -p "$folder/runtime" "$folder/home"
chmod 700 "$folder/runtime"
socket="$folder/runtime/native"
export HOME=$folder/home XDG_RUNTIME_DIR=$folder/runtime XDG_CONFIG_HOME=$folder/home/.config
# Never the machine's own daemon or its configuration: nothing but these modules.
pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
  --load="module-null-sink sink_name=test_sink rate=48000 channels=2" \
  --load=module-always-sink </dev/null >"$folder/pulseaudio.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  if PULSE_SERVER=unix:$socket pactl info >/dev/null 2>&1; then
    PULSE_SERVER=unix:$socket pactl set-default-sink test_sink
    echo "PULSE_SERVER=unix:$socket"
    echo "QV_PULSE_PID=$pid"
    exit 0
  fi
  kill -0 "$pid" 2>/dev/null || { echo "pulseaudio exited: $(tail -3 "$folder/pulseaudio.log")" >&2; exit 1; }
  sleep 0.1
done
kill "$pid" 2>/dev/null
echo "pulseaudio did not answer within 10 s: $(tail -3 "$folder/pulseaudio.log")" >&2
exit 1
