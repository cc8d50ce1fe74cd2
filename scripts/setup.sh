#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: when all are
# present it only asks dpkg and returns.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config make git
  libsdl2-dev libpng-dev zlib1g-dev libfreetype-dev libgif-dev libvterm-dev
  fonts-allerta console-setup-linux
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth
  libadplug-dev libfluidsynth-dev timgm6mb-soundfont libsamplerate0-dev libsndfile1-dev libsmf-dev sox
  clang-format
  lintian desktop-file-utils appstream dpkg-dev man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
