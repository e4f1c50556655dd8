#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
# Only what is missing is installed; nothing comes from outside Debian's archive.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libqt6svg6 fonts-dejavu-core
  libcurl4-openssl-dev libssl-dev
  libdw-dev libcapstone-dev libudev-dev zlib1g-dev libxcb1-dev libxcb-res0-dev
  libproxy-dev libproxy1-plugin-gsettings dconf-cli dconf-gsettings-backend
  libsecret-1-dev gnome-keyring dbus-daemon dbus-bin
  libncurses-dev
  libgtest-dev libgmock-dev
  clang-14 libfuzzer-14-dev
  nginx tinyproxy curl minisign
  ca-certificates openssl time
  xvfb xauth xdotool x11-utils imagemagick
  at-spi2-core python3-pyatspi dbus-daemon dbus-bin
  xdg-utils
  dpkg-dev binutils xz-utils lintian desktop-file-utils appstream systemd man-db
  python3 python3-aiosmtpd
  g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev libgcrypt-mingw-w64-dev wine wine64 googletest
  wixl msitools osslsigncode
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
