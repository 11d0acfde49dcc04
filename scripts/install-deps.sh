#!/usr/bin/env bash
# Installs every Debian package that building, testing, running and
# benchmarking MIRT needs. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-liberation fonts-dejavu-core fontconfig
  xvfb xauth
  # dialog tests on a real X server: a light window manager, X11 inspection and input
  openbox x11-utils xdotool
  libcups2-dev cups-daemon cups-client cups-filters poppler-utils
  ripgrep
  desktop-file-utils appstream lintian man-db
  libgmime-3.0-dev
  # benchmarks only: bench/import times notmuch and reads /usr/bin/time
  notmuch time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
