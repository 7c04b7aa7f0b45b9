#!/usr/bin/env bash
# Installs the Debian packages that Vexor3D builds, tests and runs with.
set -euo pipefail
packages=(
  cmake ninja-build g++ clang libclang-rt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libx11-dev libxext-dev libfreetype-dev fonts-dejavu-core
  xvfb xauth x11-apps imagemagick
  libhwy-dev libtbb-dev libxtst-dev xdotool zenity
  libfltk1.3-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
