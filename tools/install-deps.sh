#!/usr/bin/env bash
# Installs the Debian packages the build, the program and its tests need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libsdl2-dev libpng-dev zlib1g-dev pxlib-dev libcairo2-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
  console-data xfonts-intl-chinese
  xvfb xauth xdotool x11-apps dbus fcitx5 fcitx5-chinese-addons
  poppler-utils cups cups-client cups-bsd
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
