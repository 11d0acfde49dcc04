#!/usr/bin/env bash
# Import benchmark: mirt-import on a generated list archive of >= 500 MB
# (210,000 messages) against the floor (GMime's parser constructing each
# message of the same mbox and nothing more) and against `notmuch new`
# indexing the same messages as a Maildir, the tool a Linux user would
# otherwise run. Generates the data when it is missing.
# The main figure is CPU time (user + system): on a shared machine wall time
# mostly measures the wait for a free core. Wall seconds are printed beside it.
# Peak memory is the maximum resident set size from /usr/bin/time -v.
#
# With --add: the cost of adding new mail against importing everything
# again. A forum of the generator's first 210,000 messages (MIRT_BENCH_BASE)
# is made from an mbox, which then grows by the next 1,000 messages
# (MIRT_BENCH_NEW); each round restores that forum and times
# `mirt-import --forum 3 MBOX` (an add: only the grown tail is read), then
# times a full import of the grown mbox into an empty folder. Rounds
# alternate; medians; the ratio add / full (goal <= 0.05).
# usage: bash bench/import/run.sh [--add] BUILD_DIR [DATA_DIR]
set -euo pipefail
mode=full
if [ "${1:-}" = "--add" ]; then mode=add; shift; fi
build=${1:-build-bench}
data=${2:-${MIRT_BENCH_DATA:-/work/benchdata/import}}
reps=${MIRT_BENCH_REPS:-3}
bin="$build/bin"
for tool in "$bin/gen_mailbox" "$bin/gmime_parse_floor" "$bin/mirt-import"; do
  [ -x "$tool" ] || { echo "missing $tool: build with -DMIRT_BENCH=ON" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time (package time) is needed" >&2; exit 1; }

if [ "$mode" = add ]; then
  base=${MIRT_BENCH_BASE:-210000}
  new=${MIRT_BENCH_NEW:-1000}
  mkdir -p "$data"
  # The generator writes messages in order: a shorter run is a prefix.
  if [ ! -s "$data/add-$base.mbox" ] || [ ! -s "$data/add-$base+$new.mbox" ]; then
    echo "generating the mailboxes in $data ..."
    "$bin/gen_mailbox" "$data/add-$base.mbox" "" "$base"
    "$bin/gen_mailbox" "$data/add-$base+$new.mbox" "" "$((base + new))"
  fi
  cmp -s -n "$(stat -c %s "$data/add-$base.mbox")" "$data/add-$base.mbox" "$data/add-$base+$new.mbox" ||
    { echo "the grown mbox does not begin with the base one" >&2; exit 1; }
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  measure() {
    local name=$1
    shift
    /usr/bin/time -f "%U %S %e %M" -o "$scratch/time" "$@" >/dev/null 2>"$scratch/stderr" ||
      { echo "$name failed:" >&2; cat "$scratch/stderr" >&2; exit 1; }
    awk -v n="$name" '{printf "%s %.3f %.3f %d\n", n, $1 + $2, $3, $4}' "$scratch/time" >>"$scratch/runs"
    cp "$scratch/stderr" "$scratch/last-$name"
  }
  median() {
    awk -v n="$1" -v f="$2" '$1 == n {print $f}' "$scratch/runs" | sort -g |
      awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
  }
  # The forum before the new mail, read from the mbox that then grows.
  mkdir -p "$scratch/base"
  cp "$data/add-$base.mbox" "$scratch/live.mbox"
  "$bin/mirt-import" --folder "$scratch/base" --forum 3 "$scratch/live.mbox" 2>"$scratch/stderr" ||
    { cat "$scratch/stderr" >&2; exit 1; }
  cp "$data/add-$base+$new.mbox" "$scratch/live.mbox"
  for ((i = 0; i < reps; i++)); do
    rm -rf "$scratch/forum" "$scratch/full"
    cp -a "$scratch/base" "$scratch/forum"
    sync
    measure add "$bin/mirt-import" --folder "$scratch/forum" --forum 3 "$scratch/live.mbox"
    mkdir -p "$scratch/full"
    sync
    measure full "$bin/mirt-import" --folder "$scratch/full" --forum 3 "$scratch/live.mbox"
  done
  echo "add:  $(tail -n 2 "$scratch/last-add" | head -n 1)"
  echo "full: $(tail -n 2 "$scratch/last-full" | head -n 1)"
  # The same topics either way (their order and places may differ).
  sorted() { LC_ALL=C cut -f1-3,6 "$1" | LC_ALL=C sort; }
  [ "$(sorted "$scratch/forum/FORUM3.IDX" | md5sum)" = "$(sorted "$scratch/full/FORUM3.IDX" | md5sum)" ] && same=yes || same=no
  ac=$(median add 2); aw=$(median add 3); am=$(median add 4)
  fc=$(median full 2); fw=$(median full 3); fm=$(median full 4)
  echo "forum of $base messages, $new added; topic lines alike after the add and the full import: $same"
  printf '%-40s %10s %10s %12s\n' "" "CPU s" "wall s" "peak RSS MB"
  printf '%-40s %10.2f %10.2f %12.1f\n' "mirt-import (add $new)" "$ac" "$aw" "$(awk -v m="$am" 'BEGIN {print m / 1024}')"
  printf '%-40s %10.2f %10.2f %12.1f\n' "mirt-import (all $((base + new)) again)" "$fc" "$fw" "$(awk -v m="$fm" 'BEGIN {print m / 1024}')"
  awk -v a="$ac" -v f="$fc" -v b="$aw" -v g="$fw" \
    'BEGIN {printf "add / full import: %.3f by CPU, %.3f by wall time (goal <= 0.05)\n", a / f, b / g}'
  echo "medians of $reps alternating rounds"
  exit 0
fi
command -v notmuch >/dev/null || { echo "notmuch is needed: scripts/install-deps.sh installs it" >&2; exit 1; }

mkdir -p "$data"
if [ ! -s "$data/list.mbox" ] || [ ! -d "$data/maildir/cur" ]; then
  echo "generating the mailbox in $data ..."
  rm -rf "$data/list.mbox" "$data/maildir"
  "$bin/gen_mailbox" "$data/list.mbox" "$data/maildir"
fi
bytes=$(stat -c %s "$data/list.mbox")
messages=$(grep -c '^From ' "$data/list.mbox")
echo "mailbox: $(awk -v b="$bytes" 'BEGIN {printf "%.1f MB", b / 1e6}'), $messages messages; Maildir of the same messages"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# measure NAME CMD...: one line "NAME cpu wall maxrss_kb" per run into $scratch/runs.
measure() {
  local name=$1
  shift
  /usr/bin/time -f "%U %S %e %M" -o "$scratch/time" "$@" >/dev/null 2>"$scratch/stderr" ||
    { echo "$name failed:" >&2; cat "$scratch/stderr" >&2; exit 1; }
  awk -v n="$name" '{printf "%s %.3f %.3f %d\n", n, $1 + $2, $3, $4}' "$scratch/time" >>"$scratch/runs"
}
median() {  # median NAME FIELD(2 cpu, 3 wall, 4 rss)
  awk -v n="$1" -v f="$2" '$1 == n {print $f}' "$scratch/runs" | sort -g |
    awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

mkdir -p "$scratch/archive"
for ((i = 0; i < reps; i++)); do
  measure floor "$bin/gmime_parse_floor" "$data/list.mbox"
  measure import "$bin/mirt-import" --folder "$scratch/archive" "$data/list.mbox"
done
measure import_maildir "$bin/mirt-import" --folder "$scratch/archive" --forum 2 "$data/maildir"
topics=$(wc -l <"$scratch/archive/FORUM3.IDX")
cmp -s "$scratch/archive/FORUM3.DAT" "$scratch/archive/FORUM2.DAT" && same=yes || same=no
store=$(stat -c %s "$scratch/archive/FORUM3.DAT")

# notmuch: a fresh database each run (the first `notmuch new` indexes all).
# It takes minutes; MIRT_BENCH_NOTMUCH_REPS=0 leaves it out.
nm_runs=${MIRT_BENCH_NOTMUCH_REPS:-1}
# The database lives in the scratch folder, not in the Maildir.
printf '[database]\npath=%s\nmail_root=%s\n[user]\nname=Bench\nprimary_email=bench@example.org\n[new]\ntags=new\n' \
  "$scratch/notmuch-db" "$data/maildir" >"$scratch/notmuch-config"
for ((i = 0; i < nm_runs; i++)); do
  rm -rf "$scratch/notmuch-db"
  mkdir -p "$scratch/notmuch-db"
  NOTMUCH_CONFIG="$scratch/notmuch-config" measure notmuch notmuch new --quiet
done

fc=$(median floor 2); fw=$(median floor 3); fm=$(median floor 4)
ic=$(median import 2); iw=$(median import 3); im=$(median import 4)
dc=$(median import_maildir 2); dw=$(median import_maildir 3); dm=$(median import_maildir 4)
nc=$(median notmuch 2); nw=$(median notmuch 3); nm=$(median notmuch 4)
echo "import: $messages messages in $topics topics, store $(awk -v b="$store" 'BEGIN {printf "%.1f MB", b / 1e6}'); mbox and Maildir stores identical: $same"
printf '%-32s %10s %12s %10s %12s\n' "" "CPU s" "MB/s (CPU)" "wall s" "peak RSS MB"
row() { awk -v l="$1" -v c="$2" -v w="$3" -v m="$4" -v b="$bytes" 'BEGIN {printf "%-32s %10.2f %12.1f %10.2f %12.1f\n", l, c, b / c / 1e6, w, m / 1024}'; }
row "mirt-import (mbox)" "$ic" "$iw" "$im"
row "mirt-import (Maildir)" "$dc" "$dw" "$dm"
row "GMime parse floor (mbox)" "$fc" "$fw" "$fm"
[ "$nm_runs" -gt 0 ] && row "notmuch new (Maildir)" "$nc" "$nw" "$nm"
awk -v i="$ic" -v f="$fc" 'BEGIN {printf "mirt-import / floor: %.2f by CPU (goal <= 2)\n", i / f}'
if [ "$nm_runs" -gt 0 ]; then
  awk -v i="$ic" -v n="$nc" -v d="$dc" 'BEGIN {
    printf "notmuch new / mirt-import: %.1f by CPU from the mbox, %.1f from the Maildir (goal >= 5)\n", n / i, n / d }'
fi
echo "medians of $reps runs (notmuch: $nm_runs, Maildir import: 1)"
