#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh left in PACKAGE_DIR.
#   lintian  - Debian's package checker reports no errors
#   depends  - apt can satisfy both packages' dependencies on this system
#   install  - the host package installed with dpkg into an empty root starts
#              quorlaven_host --headless from there, and it listens
#   device   - the device package installed alone into an empty root runs
#              its help and version from there
# Fails (never skips) when the packages are missing.
set -euo pipefail
check=$1
package_dir=$2
host_deb=$(ls "$package_dir"/quorlaven-host_*.deb 2>/dev/null | head -1 || true)
device_deb=$(ls "$package_dir"/quorlaven-device_*.deb 2>/dev/null | head -1 || true)
if [ -z "$host_deb" ] || [ -z "$device_deb" ]; then
  echo "no quorlaven-host or quorlaven-device package in $package_dir: run scripts/package.sh first" >&2
  exit 1
fi

# An empty dpkg root in $work/root; the libraries the programs link come from
# this machine, so the root holds only the package.
install_alone() {
  local deb=$1 name=$2
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-depends --log=/dev/null -i "$deb" >/dev/null 2>&1
  dpkg --root="$root" -s "$name" | grep -q '^Status: install ok installed'
}

# Runs a program of the root with a plain environment; fails with its output
# when it fails or prints nothing of what is expected.
expect_output() {
  local expected=$1
  shift
  local output
  if ! output=$(env -i PATH=/usr/bin:/bin HOME="$work/home" "$@" 2>&1); then
    echo "$* failed: $output" >&2
    return 1
  fi
  if ! grep -qF -- "$expected" <<<"$output"; then
    echo "$* did not print \"$expected\": $output" >&2
    return 1
  fi
}

case "$check" in
lintian)
  # Errors fail; warnings and notes are printed for the reader.
  lintian --fail-on error --no-tag-display-limit "$package_dir"/*.deb
  ;;
depends)
  # A simulated install resolves every Depends against Debian's archive.
  apt-get install --simulate --no-install-recommends "$host_deb" >/dev/null
  apt-get install --simulate --no-install-recommends "$device_deb" >/dev/null
  # The device's window opens through a plug-in no ELF file names.
  dpkg-deb -f "$device_deb" Depends | grep -q qt6-qpa-plugins
  ;;
install)
  work=$(mktemp -d)
  host_pid=
  cleanup() {
    [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null
    rm -rf "$work"
  }
  trap cleanup EXIT
  install_alone "$host_deb" quorlaven-host
  mkdir -p "$work/home/run"
  chmod 700 "$work/home/run"
  # Through the command path's link, which leads to the program beside its libraries.
  program=$root/usr/bin/quorlaven_host
  test -x "$program"
  test -f "$(dirname "$(readlink -f "$program")")/libqv_hostcore.so"
  test -f "$root/usr/share/applications/quorlaven-host.desktop"
  expect_output "--headless" "$program" --help
  expect_output "Quorlaven Host" "$program" --version
  port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" \
    XDG_DATA_HOME="$work/home/data" XDG_STATE_HOME="$work/home/state" \
    XDG_RUNTIME_DIR="$work/home/run" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-system-bus" \
    QUORLAVEN_TCP_PORT="$port" QUORLAVEN_UDP_PORT=$((port + 1)) \
    QUORLAVEN_HOST_NAME="Package Test" \
    "$program" --headless >"$work/host.log" 2>&1 </dev/null &
  host_pid=$!
  for _ in $(seq 100); do
    if /usr/bin/python3 -c "import socket,sys; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null; then
      echo "the installed host listens on port $port"
      exit 0
    fi
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the installed host did not listen on port $port; its output:" >&2
  cat "$work/host.log" >&2
  exit 1
  ;;
device)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  install_alone "$device_deb" quorlaven-device
  program=$root/usr/bin/quorlaven-device
  test -x "$program"
  expect_output "view HOST" "$program" --help
  expect_output "--snapshot FILE.png" "$program" view --help
  expect_output "quorlaven-device " "$program" --version
  echo "the installed device program runs"
  ;;
*)
  echo "unknown check: $check" >&2
  exit 2
  ;;
esac
