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

# median_time CMD...: "wall cpu" medians of $reps runs after one warm-up run,
# output to a file.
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

# The list loading and sorting figures (no searches here: they follow, each
# class in rounds with its baselines).
MIRT_BENCH_QUERY=none "$bin/archive_bench" "$data" "$reps" | tee "$scratch/engine" | sed 's/^/  engine: /'

"$bin/read_bench" "$data"/FORUM1.DAT "$data"/FORUM2.DAT "$data"/FORUM3.DAT --reps "$reps" | sed 's/^/  reading: /'

# once CMD...: "wall cpu" of one run, output to a file.
once() {
  local TIMEFORMAT='%R %U %S' t
  t=$({ time "$@" >"$scratch/out" 2>/dev/null || true; } 2>&1)
  awk '{print $1, $2 + $3}' <<<"$t"
}
# median FILE COLUMN
median() { awk -v c="$2" '{print $c}' "$1" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

stores=("$data"/FORUM?.DAT)
echo
echo "full-text search of all marked forums, each class in $reps rounds; a round runs, one after the other:"
echo "the engine (in-process, pread, 1 thread and the machine's cores; after one warm-up search), rg -c -F -i"
echo "with -j1 and with its threads, each with --mmap and --no-mmap (the better path counts), and memchr over"
echo "the stores (floor) and over the stores and indexes (floorAll) by pread. Medians."
printf '%-10s %8s %8s %8s %8s %8s %8s %9s %9s %9s %8s %8s\n' text eng_cpu1 eng_cpuN rg_j1cpu cpu_x eng_wall rg_wall wall_x floor_x floorAll_x results rss_MB
for entry in "frequent:the:" "mid:midrapel:" "rare:xylophone:" "two_words:window handle:" "phrase:window handle:exact"; do
  IFS=: read -r label text mode <<<"$entry"
  : >"$scratch/t1"; : >"$scratch/tN"; : >"$scratch/rg"; : >"$scratch/floor"
  for ((r = 0; r < reps; r++)); do
    MIRT_BENCH_MAP=0 MIRT_BENCH_QUERY="$label" "$bin/archive_bench" "$data" 1 --search-only >"$scratch/one"
    awk '$1 == "search" && $3 == "t1_pread" {print $4, $5, $7}' "$scratch/one" >>"$scratch/t1"
    awk '$1 == "search" && $3 == "tN_pread" {print $4, $5, $8}' "$scratch/one" >>"$scratch/tN"
    # ripgrep has no "all words" across lines: both word classes are set
    # against its search for the phrase, one fixed string (its cheaper case).
    read -r _ a < <(once rg --mmap -c -F -i -j1 -- "$text" "${stores[@]}")
    read -r _ b < <(once rg --no-mmap -c -F -i -j1 -- "$text" "${stores[@]}")
    read -r c _ < <(once rg --mmap -c -F -i -- "$text" "${stores[@]}")
    read -r d _ < <(once rg --no-mmap -c -F -i -- "$text" "${stores[@]}")
    echo "$a $b $c $d" >>"$scratch/rg"
    f=$("$bin/read_bench" "${stores[@]}" --reps 1 --pread-only | awk '$1 == "read" {print $4}')
    fa=$("$bin/read_bench" "${stores[@]}" "$data"/FORUM?.IDX --reps 1 --pread-only | awk '$1 == "read" {print $4}')
    echo "$f $fa" >>"$scratch/floor"
  done
  c1=$(median "$scratch/t1" 2); found=$(median "$scratch/t1" 3)
  wN=$(median "$scratch/tN" 1); cN=$(median "$scratch/tN" 2); rssN=$(median "$scratch/tN" 3)
  rc=$(awk -v a="$(median "$scratch/rg" 1)" -v b="$(median "$scratch/rg" 2)" 'BEGIN {print (a < b ? a : b)}')
  rw=$(awk -v a="$(median "$scratch/rg" 3)" -v b="$(median "$scratch/rg" 4)" 'BEGIN {print (a < b ? a : b)}')
  floor=$(median "$scratch/floor" 1); floorAll=$(median "$scratch/floor" 2)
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
