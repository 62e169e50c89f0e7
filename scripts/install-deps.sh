#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only when some
# are missing. Quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev
  qt6-base-dev qcoro-qt6-dev
  qt6-declarative-dev qt6-tools-dev qt6-l10n-tools qt6-svg-dev libicu-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  libssl-dev openssl nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-cryptography iproute2 util-linux binutils
  gdb
  libsecret-1-dev gnome-keyring dbus dbus-daemon dbus-x11
  libavahi-client-dev avahi-daemon avahi-utils
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg libopus-dev libhwy-dev libx264-dev
  libpulse-dev pulseaudio pulseaudio-utils sox
  libx11-dev libxext-dev libxdamage-dev libxfixes-dev libxrandr-dev libxtst-dev libxrender-dev libxss-dev
  libgtk-3-dev librsvg2-common hicolor-icon-theme
  libxcomposite-dev libxres-dev
  xvfb x11-xserver-utils x11-utils xdotool imagemagick
  openbox trayer python3-dbusmock libglib2.0-bin desktop-file-utils python3-pyatspi at-spi2-core
  dpkg-dev fakeroot lintian
  libatspi2.0-dev python3-gi gir1.2-gtk-3.0
  libpam0g-dev libpam-wrapper util-linux
)
# The Wayland desktops the tests run on (headless mutter, PipeWire, the
# desktop portal; headless sway), without what a full GNOME or sway would
# recommend beside them.
lean_packages=(
  libpipewire-0.3-dev libspa-0.2-dev
  mutter pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
  qt6-wayland
  libwayland-dev wayland-protocols libxkbcommon-dev sway
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
missing_lean=()
for p in "${lean_packages[@]}"; do
  installed "$p" || missing_lean+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ] && exit 0
missing_all=("${missing[@]}" "${missing_lean[@]}")

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing_all[*]}" >&2
  echo "Run this script as root (or install them with apt-get) and try again." >&2
  exit 1
fi
echo "Installing: ${missing_all[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
[ ${#missing[@]} -eq 0 ] || apt-get install -y -qq "${missing[@]}" >/dev/null
[ ${#missing_lean[@]} -eq 0 ] ||
  apt-get install -y -qq --no-install-recommends "${missing_lean[@]}" >/dev/null
