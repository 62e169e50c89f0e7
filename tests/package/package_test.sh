#!/usr/bin/env bash
# Checks the Debian packages that scripts/package.sh left in PACKAGE_DIR.
#   lintian  - Debian's package checker reports no errors
#   depends  - apt can satisfy both packages' dependencies on this system
#   install  - the host package installed with dpkg into an empty root starts
#              quorlaven_host --headless from there, and it listens
#   device   - the device package installed alone into an empty root runs
#              its help and version from there
#   service  - the host package's lock-screen service through a package's
#              life in an empty root: installed over a copy the host once put
#              in /opt, upgraded to a newer build, removed and purged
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

# dpkg acting on the empty root $work/root. The maintainer scripts run
# outside it (the root has no shell) with DPKG_ROOT naming it, so they act
# on the root and never on this machine's systemd.
in_root() {
  dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null "$@"
}

# An empty dpkg root in $work/root; the libraries the programs link come from
# this machine, so the root holds only the package.
install_alone() {
  local deb=$1 name=$2
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status"
  in_root -i "$deb" >/dev/null 2>&1
  dpkg --root="$root" -s "$name" | grep -q '^Status: install ok installed'
}

fail() {
  echo "$*" >&2
  exit 1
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
service)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  root=$work/root
  unit=quorlaven-host-service.service
  units=$root/etc/systemd/system
  wants=$units/multi-user.target.wants/$unit
  copy=$root/opt/quorlaven-host-service
  # The copy the host installed into /opt before the package had a unit.
  mkdir -p "$copy" "$units/multi-user.target.wants"
  echo old >"$copy/quorlaven_host_service"
  echo "12:00:00.000 a line of the copy's log" >"$copy/lockscreen.log"
  printf '[Service]\nExecStart=/opt/quorlaven-host-service/quorlaven_host_service\n' >"$units/$unit"
  ln -s "/etc/systemd/system/$unit" "$wants"

  install_alone "$host_deb" quorlaven-host
  program=$(dpkg-deb -c "$host_deb" | awk '/\/quorlaven_host_service$/ {print $1, $2, $6}')
  [[ $program == "-rwxr-xr-x root/root ./usr/lib/"*"/quorlaven-host/quorlaven_host_service" ]] ||
    fail "the service program is not root's: $program"
  program=${program##* .}
  test -f "$root/lib/systemd/system/$unit" || fail "no unit in /lib/systemd/system"
  grep -qx "ExecStart=$program" "$root/lib/systemd/system/$unit" || fail "the unit does not run $program"
  [ "$(readlink "$wants")" = "/lib/systemd/system/$unit" ] || fail "installing did not enable the package's unit"
  [ ! -e "$units/$unit" ] && [ ! -e "$copy" ] || fail "the copy in /opt and its unit are still there"
  grep -q "a line of the copy's log" "$root/var/log/quorlaven-host/lockscreen.log" || fail "the copy's log was lost"
  # What systemd makes of the installed unit, with its program where the
  # root has it (the root holds no systemd units to order it against).
  sed "s#^ExecStart=#ExecStart=$root#" "$root/lib/systemd/system/$unit" >"$work/$unit"
  systemd-analyze verify "$work/$unit" >"$work/verify" 2>&1 || fail "$(cat "$work/verify")"
  systemd-analyze security --offline=true --threshold=50 "$work/$unit" >"$work/verify" 2>&1 ||
    fail "$(cat "$work/verify")"
  # Every polkit action elevates the package's program for one role, asking
  # each time.
  /usr/bin/python3 - "$root/usr/share/polkit-1/actions/com.quorlaven.host.service.policy" "$program" <<'PY' ||
import sys, xml.etree.ElementTree as ET
policy, program = sys.argv[1:]
roles = set()
for action in ET.parse(policy).getroot().iter("action"):
    notes = {a.get("key"): a.text for a in action.iter("annotate")}
    assert notes["org.freedesktop.policykit.exec.path"] == program, notes
    roles.add(notes["org.freedesktop.policykit.exec.argv1"])
    answers = [action.find("defaults/" + k).text for k in ("allow_any", "allow_inactive", "allow_active")]
    assert answers == ["auth_admin"] * 3, (action.get("id"), answers)
assert roles == {"--install", "--admin-control", "--install-update"}, roles
PY
    fail "the polkit actions are not one per role with auth_admin"

  # A newer build: the same package with a higher version.
  dpkg-deb -R "$host_deb" "$work/newer"
  version=$(dpkg-deb -f "$host_deb" Version)
  sed -i "s/^Version: .*/Version: $version.1/" "$work/newer/DEBIAN/control"
  dpkg-deb -b "$work/newer" "$work/newer.deb" >/dev/null
  in_root -i "$work/newer.deb" >/dev/null 2>&1 || fail "the upgrade failed"
  [ "$(dpkg-query --root="$root" -f '${Version}' -W quorlaven-host)" = "$version.1" ] || fail "not upgraded"
  [ "$(readlink "$wants")" = "/lib/systemd/system/$unit" ] || fail "the upgrade disabled the unit"
  # The administrator disables it: an upgrade leaves it so.
  SYSTEMD_OFFLINE=1 systemctl --root="$root" --quiet disable "$unit"
  in_root -i "$host_deb" >/dev/null 2>&1 || fail "going back to the first build failed"
  [ ! -e "$wants" ] || fail "an upgrade enabled the unit the administrator disabled"
  SYSTEMD_OFFLINE=1 systemctl --root="$root" --quiet enable "$unit"

  in_root -r quorlaven-host >/dev/null 2>&1 || fail "removing failed"
  [ ! -e "$root/lib/systemd/system/$unit" ] && [ ! -e "$root$program" ] || fail "removing left the unit or program"
  [ "$(readlink "$units/$unit")" = /dev/null ] || fail "the removed unit is not masked"
  mkdir -p "$root/etc/quorlaven"
  echo AdminControl=1 >"$root/etc/quorlaven/host-service.conf"
  in_root -P quorlaven-host >/dev/null 2>&1 || fail "purging failed"
  left=$(cd "$root" && find . ! -type d ! -path './var/lib/dpkg/*')
  [ -z "$left" ] || fail "purging left: $left"
  echo "installed over the copy in /opt, upgraded, removed and purged"
  ;;
*)
  echo "unknown check: $check" >&2
  exit 2
  ;;
esac
