#!/usr/bin/env bash
# Archive benchmarks in one run: generates the large archive when it is missing,
# times the engine and the baselines on it, prints medians and ratios.
# Ratios use CPU time (user + system): on a shared machine wall time mostly
# measures the wait for a free core. Wall medians are printed beside them.
# usage: bash bench/archive/run.sh BUILD_DIR [DATA_DIR]
set -euo pipefail
build=${1:-build-bench}
data=${2:-${MIRT_BENCH_DATA:-/work/benchdata/archive}}
reps=${MIRT_BENCH_REPS:-5}
bin="$build/bin"
for tool in "$bin/gen_archive" "$bin/archive_bench" "$bin/read_bench"; do
  [ -x "$tool" ] || { echo "missing $tool: build with -DMIRT_BENCH=ON" >&2; exit 1; }
done
command -v rg >/dev/null || { echo "ripgrep (rg) is needed: scripts/install-deps.sh installs it" >&2; exit 1; }

mkdir -p "$data"
if [ ! -s "$data/FORUM3.DAT" ]; then
  echo "generating the archive in $data ..."
  start=$(date +%s.%N)
  "$bin/gen_archive" "$data"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "generated in %.1f s\n", b - a}'
fi
cat "$data"/FORUM?.DAT | wc -c | awk '{printf "message store: %.2f GiB\n", $1 / 1073741824}'
echo "topics: $(cat "$data"/FORUM?.IDX | wc -l)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# median_time CMD...: "wall cpu" medians of $reps runs after one warm-up run.
# Output goes to a file: GNU grep stops at the first match when it writes to
# /dev/null.
median_time() {
  local i TIMEFORMAT='%R %U %S'
  "$@" >"$scratch/out" 2>/dev/null || true
  : >"$scratch/times"
  for ((i = 0; i < reps; i++)); do
    { time "$@" >"$scratch/out" 2>/dev/null || true; } 2>>"$scratch/times"
  done
  local mid='{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
  echo "$(awk '{print $1}' "$scratch/times" | sort -g | awk "$mid")" \
       "$(awk '{print $2 + $3}' "$scratch/times" | sort -g | awk "$mid")"
}

"$bin/archive_bench" "$data" "$reps" | tee "$scratch/engine" | sed 's/^/  engine: /'
store=$(awk '$1 == "store_bytes" {print $2}' "$scratch/engine")

"$bin/read_bench" "$data"/FORUM1.DAT "$data"/FORUM2.DAT "$data"/FORUM3.DAT --reps "$reps" | tee "$scratch/read" | sed 's/^/  reading: /'
# The floor: memchr over the stores by the cheapest read path (CPU seconds).
floor=$(awk '$1 == "read" {print $4}' "$scratch/read" | sort -g | head -1)
# The search also reads every index line: the floor of all the bytes it reads.
"$bin/read_bench" "$data"/FORUM?.DAT "$data"/FORUM?.IDX --reps "$reps" --pread-only >"$scratch/read_all"
floorAll=$(awk '$1 == "read" {print $4}' "$scratch/read_all")
echo "  reading: stores and indexes, pread $floorAll s CPU"

# best_rg ARGS...: the better CPU median ("cpu") and wall median ("wall") of
# ripgrep's two read paths; the two paths run alternately.
best_rg() {
  local a b
  read -r aw ac < <(median_time rg --mmap "$@" "$data"/FORUM1.DAT "$data"/FORUM2.DAT "$data"/FORUM3.DAT)
  read -r bw bc < <(median_time rg --no-mmap "$@" "$data"/FORUM1.DAT "$data"/FORUM2.DAT "$data"/FORUM3.DAT)
  awk -v aw="$aw" -v ac="$ac" -v bw="$bw" -v bc="$bc" 'BEGIN {
    printf "%s %s\n", (ac < bc ? ac : bc), (aw < bw ? aw : bw) }'
}

echo
echo "full-text search of all marked forums: engine (in-process, pread, 1 thread and the machine's cores) against"
echo "rg -c -F -i (better of --mmap / --no-mmap), and the memchr floor ($floor s CPU for the stores, $floorAll s with the indexes)"
printf '%-10s %8s %8s %8s %8s %8s %8s %9s %9s %9s %8s %8s\n' text eng_cpu1 eng_cpuN rg_j1cpu cpu_x eng_wall rg_wall wall_x floor_x floorAll_x results rss_MB
for entry in "frequent:the:" "mid:midrapel:" "rare:xylophone:" "two_words:window handle:" "phrase:window handle:exact"; do
  IFS=: read -r label text mode <<<"$entry"
  read -r _ _ _ _ c1 _ found _ < <(awk -v l="$label" '$1 == "search" && $2 == l && $3 == "t1_pread"' "$scratch/engine")
  read -r _ _ _ wN cN _ _ rssN < <(awk -v l="$label" '$1 == "search" && $2 == l && $3 == "tN_pread"' "$scratch/engine")
  # ripgrep has no "all words" across lines: both word classes are set
  # against its search for the phrase, one fixed string (its cheaper case).
  read -r rc _ < <(best_rg -c -F -i -j1 -- "$text")
  read -r _ rw < <(best_rg -c -F -i -- "$text")
  awk -v l="$label" -v c1="$c1" -v cN="$cN" -v wN="$wN" -v rc="$rc" -v rw="$rw" -v f="$floor" -v fa="$floorAll" -v n="$found" -v m="$rssN" 'BEGIN {
    best = c1 < cN ? c1 : cN
    printf "%-10s %8.3f %8.3f %8.3f %7.2fx %8.3f %8.3f %8.2fx %8.2fx %8.2fx %8d %8.0f\n",
           l, c1, cN, rc, rc / best, wN, rw, rw / wN, best / f, best / fa, n, m / 1e6 }'
done
echo "cpu_x, wall_x: ripgrep's time over the engine's (above 1: the engine is ahead); floor_x, floorAll_x: engine CPU over the floor of the stores, and of the stores and indexes."

read -r _ lw lc records indexBytes memory rss indexFile < <(awk '$1 == "load"' "$scratch/engine")
read -r ww wc < <(median_time wc -l "$indexFile")
echo
awk -v lw="$lw" -v lc="$lc" -v ww="$ww" -v wc="$wc" -v n="$records" 'BEGIN {
  printf "LoadTopicIndex of %d records: %.3f s CPU [%.3f s wall]; wc -l %.3f s CPU [%.3f s wall]: %.2f times wc -l (goal <= 3)\n",
         n, lc, lw, wc, ww, lc / wc }'
awk -v m="$memory" -v r="$rss" -v f="$indexBytes" 'BEGIN {
  printf "loaded list: %.0f MB held (%.0f MB resident growth) for a %.0f MB index: %.2f times its size (goal <= 2)\n",
         m / 1e6, r / 1e6, f / 1e6, m / f }'

read -r _ sw sc sorted keyFile < <(awk '$1 == "sort"' "$scratch/engine")
read -r tw tc < <(LC_ALL=C median_time sort -o "$scratch/sorted" "$keyFile")
read -r t1w t1c < <(LC_ALL=C median_time sort --parallel=1 -o "$scratch/sorted" "$keyFile")
awk -v sw="$sw" -v sc="$sc" -v tw="$tw" -v tc="$tc" -v t1w="$t1w" -v t1c="$t1c" -v n="$sorted" 'BEGIN {
  printf "sort of %d topics by date: %.3f s CPU [%.3f s wall]; LC_ALL=C sort of the keys %.3f s CPU [%.3f s wall], --parallel=1 %.3f s CPU [%.3f s wall]: %.2f of sort by CPU, %.2f by wall (goal <= 1)\n",
         n, sc, sw, tc, tw, t1c, t1w, sc / tc, sw / tw }'
