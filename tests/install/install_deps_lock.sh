#!/usr/bin/env bash
# scripts/install-deps.sh while another package manager holds apt's locks:
# it waits for the package lists' lock and for dpkg's, and gives up after
# APT_LOCK_WAIT seconds. apt runs on a private root of its own (APT_CONFIG:
# empty sources, status and caches in a scratch folder), so neither the
# machine's packages nor its real locks are touched. The locks are taken as
# apt takes them, with fcntl (an flock(1) lock would not stop apt).
#   install_deps_lock.sh SOURCE_DIR
set -euo pipefail
script=$1/scripts/install-deps.sh
[ "$(id -u)" -eq 0 ] || { echo "needs root (apt-get refuses to lock otherwise): skipped"; exit 77; }
command -v apt-get >/dev/null && command -v python3 >/dev/null || { echo "no apt-get or python3: skipped"; exit 77; }

root=$(mktemp -d /tmp/mirt-apt-lock.XXXXXX)
holder=
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root"/lists/partial "$root"/cache/archives/partial "$root"/dpkg/updates "$root"/etc/sources.list.d \
  "$root"/etc/preferences.d
: >"$root/dpkg/status"
: >"$root/etc/sources.list"
cat >"$root/apt.conf" <<CONF
Dir::State::status "$root/dpkg/status";
Dir::State::Lists "$root/lists";
Dir::Cache "$root/cache";
Dir::Etc::SourceList "$root/etc/sources.list";
Dir::Etc::SourceParts "$root/etc/sources.list.d";
Dir::Etc::PreferencesParts "$root/etc/preferences.d";
CONF
export APT_CONFIG="$root/apt.conf"
absent=mirt-test-absent-package
export INSTALL_DEPS_PACKAGES=$absent

# hold FILE SECONDS: takes apt's kind of lock on FILE in the background and
# returns once it is held.
hold() {
  rm -f "$root/held"
  python3 -c '
import fcntl, sys, time
f = open(sys.argv[1], "a")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(float(sys.argv[3]))' "$1" "$root/held" "$2" &
  holder=$!
  while [ ! -e "$root/held" ]; do sleep 0.05; done
}

fail=0
# run LOCK HOLD WAIT: runs the script while LOCK is held for HOLD seconds,
# letting it wait WAIT seconds; sets out and elapsed (ms).
run() {
  hold "$root/$1" "$2"
  local t0 t1
  t0=$(date +%s%N)
  out=$(APT_LOCK_WAIT=$3 bash "$script" 2>&1) && rc=0 || rc=$?
  t1=$(date +%s%N)
  elapsed=$(((t1 - t0) / 1000000))
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  holder=
}

for lock in lists/lock dpkg/lock-frontend; do
  # Held for 3 s, waited for: apt gets through to the package (which this
  # private root does not know, so the script still fails, but not on the lock).
  run "$lock" 3 60
  if ! grep -q "Unable to locate package $absent" <<<"$out" || [ "$elapsed" -lt 2500 ]; then
    echo "with $lock held for 3 s the script ended after $elapsed ms (rc $rc) without waiting for it:"
    echo "$out"
    fail=1
  fi
  # Held for longer than the script may wait: it gives up, saying why.
  run "$lock" 12 2
  if [ "$rc" -eq 0 ] || ! grep -q "Could not get lock\|Unable to acquire" <<<"$out" || [ "$elapsed" -ge 11000 ]; then
    echo "with $lock held past the wait the script ended after $elapsed ms (rc $rc):"
    echo "$out"
    fail=1
  fi
done
[ "$fail" -eq 0 ] && echo "install-deps waits for apt's locks and gives up after its bound"
exit "$fail"
