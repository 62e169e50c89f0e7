# Sourced by the benchmark scripts: starts the real headless host as a user of
# its own (under $work, so no real settings or pairings are touched) on the
# current DISPLAY, and pairs the device command line with it. Needs $work and
# $bin; sets $port and $host_pid (the caller's cleanup stops it).

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("",0)); print(s.getsockname()[1])')
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run" QUORLAVEN_DEVICE_HOME="$work/device"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus"
export QUORLAVEN_TCP_PORT=$port QUORLAVEN_UDP_PORT=$((port + 1)) QUORLAVEN_HOST_NAME="Bench Host"
mkdir -m 700 "$work/run"

"$bin/quorlaven_host" --headless >"$work/host.log" 2>&1 &
host_pid=$!
wait_for() {  # text in the host's output, within 10 s
  for _ in $(seq 100); do grep -q "$1" "$work/host.log" && return 0; sleep 0.1; done
  echo "error: the host did not print \"$1\":" >&2; cat "$work/host.log" >&2; exit 1
}
wait_for "on TCP port $port"
"$bin/quorlaven-device" pair "127.0.0.1:$port" >"$work/pair.log" 2>&1 &
pair_pid=$!
wait_for "Pairing request from "
"$bin/quorlaven_host" --approve >/dev/null
wait "$pair_pid" || { echo "error: pairing failed:" >&2; cat "$work/pair.log" >&2; exit 1; }
