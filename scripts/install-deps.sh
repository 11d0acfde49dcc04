#!/usr/bin/env bash
# Installs every Debian package that building, testing, running and
# benchmarking MIRT needs. Safe to run again: it installs only what is missing.
# When another package manager holds apt's locks it waits for them, up to
# APT_LOCK_WAIT seconds (600). INSTALL_DEPS_PACKAGES replaces the list (the
# script's own test).
set -euo pipefail
lock_wait=${APT_LOCK_WAIT:-600}

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-liberation fonts-dejavu-core fontconfig
  xvfb xauth
  # dialog tests on a real X server: a light window manager, X11 inspection and input
  openbox x11-utils xdotool
  # accessibility end-to-end test: the AT-SPI bus, its Python client, a session bus
  at-spi2-core python3-pyatspi dbus dbus-x11
  libcups2-dev cups-daemon cups-client cups-filters poppler-utils
  ripgrep
  desktop-file-utils appstream lintian man-db
  libgmime-3.0-dev
  # text in every script: Unicode folding, normalisation, clusters and widths;
  # collation; fonts with the scripts and emoji the chosen face lacks
  libutf8proc-dev libicu-dev
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
  # HTML mail read by libxml2's HTML parser
  libxml2-dev
  # benchmarks only: bench/index measures SQLite's FTS5 index
  libsqlite3-dev
  # benchmarks only: bench/import times notmuch and reads /usr/bin/time
  notmuch time
)
if [ -n "${INSTALL_DEPS_PACKAGES:-}" ]; then read -r -a packages <<<"$INSTALL_DEPS_PACKAGES"; fi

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

# apt-get waits for the dpkg lock when told to, but `update` gives up at once
# on the package lists' lock: it is tried again while that lock is what failed.
update_lists() {
  local waited=0 out
  while true; do
    if out=$(LC_ALL=C $SUDO apt-get -qq -o DPkg::Lock::Timeout="$lock_wait" update 2>&1); then
      [ -z "$out" ] || printf '%s\n' "$out"
      return 0
    fi
    if ! grep -q 'Could not get lock' <<<"$out" || [ "$waited" -ge "$lock_wait" ]; then
      printf '%s\n' "$out" >&2
      return 1
    fi
    [ "$waited" -gt 0 ] || echo "install-deps: another package manager holds apt's lists; waiting (at most ${lock_wait} s)"
    sleep 2
    waited=$((waited + 2))
  done
}
update_lists
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
  -o DPkg::Lock::Timeout="$lock_wait" "${missing[@]}"
