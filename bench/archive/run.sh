#!/usr/bin/env bash
# Archive benchmarks in one run: generates the large archive when it is missing,
# times the engine and the baselines on it, prints medians and ratios.
# usage: bash bench/archive/run.sh BUILD_DIR [DATA_DIR]
set -euo pipefail
build=${1:-build-bench}
data=${2:-${MIRT_BENCH_DATA:-/work/benchdata/archive}}
reps=${MIRT_BENCH_REPS:-5}
bin="$build/bin"
for tool in "$bin/gen_archive" "$bin/archive_bench"; do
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
du -b "$data"/FORUM?.DAT | awk '{s += $1} END {printf "message store: %.2f GiB\n", s / 1073741824}'
echo "topics: $(cat "$data"/FORUM?.IDX | wc -l)"

# median_time CMD...: median wall time of $reps runs after one warm-up run.
median_time() {
  local times=() t0 t1 i
  "$@" >/dev/null 2>&1 || true
  for ((i = 0; i < reps; i++)); do
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.6f", b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

results=$(mktemp)
trap 'rm -f "$results"' EXIT
"$bin/archive_bench" "$data" "$reps" | tee "$results" | sed 's/^/  engine: /'
store=$(awk '$1 == "store_bytes" {print $2}' "$results")

echo
printf '%-10s %12s %12s %12s %10s %10s %9s\n' search engine_MB/s grep_MB/s rg-j1_MB/s vs_grep vs_rg results
for entry in "frequent:the" "rare:xylophone" "two_words:window handle"; do
  label=${entry%%:*}
  text=${entry#*:}
  engine=$(awk -v l="$label" '$1 == "search" && $2 == l {print $3}' "$results")
  found=$(awk -v l="$label" '$1 == "search" && $2 == l {print $5}' "$results")
  tg=$(LC_ALL=C median_time grep -c -F -i -- "$text" "$data"/FORUM1.DAT "$data"/FORUM2.DAT "$data"/FORUM3.DAT)
  tr=$(median_time rg -c -F -i -j1 -- "$text" "$data"/FORUM1.DAT "$data"/FORUM2.DAT "$data"/FORUM3.DAT)
  awk -v s="$store" -v e="$engine" -v g="$tg" -v r="$tr" -v l="$label" -v n="$found" 'BEGIN {
    printf "%-10s %12.0f %12.0f %12.0f %9.2fx %9.2fx %9d\n", l, s / e / 1e6, s / g / 1e6, s / r / 1e6, g / e, r / e, n }'
done

read -r _ load records indexBytes memory rss indexFile < <(awk '$1 == "load"' "$results")
twc=$(median_time wc -l "$indexFile")
echo
awk -v l="$load" -v w="$twc" -v n="$records" 'BEGIN {
  printf "LoadTopicIndex of %d records: %.3f s, wc -l %.3f s: %.2f times wc -l (goal <= 3)\n", n, l, w, l / w }'
awk -v m="$memory" -v r="$rss" -v f="$indexBytes" 'BEGIN {
  printf "loaded list: %.0f MB held (%.0f MB resident growth) for a %.0f MB index: %.2f times its size (goal <= 2)\n",
         m / 1e6, r / 1e6, f / 1e6, m / f }'

read -r _ sortTime sorted keyFile < <(awk '$1 == "sort"' "$results")
tsort=$(LC_ALL=C median_time sort -o /dev/null "$keyFile")
tsort1=$(LC_ALL=C median_time sort --parallel=1 -o /dev/null "$keyFile")
awk -v s="$sortTime" -v c="$tsort" -v c1="$tsort1" -v n="$sorted" 'BEGIN {
  printf "sort of %d topics by date: %.3f s; LC_ALL=C sort of the keys %.3f s (%.3f s with --parallel=1): %.2f of sort (goal <= 1)\n",
         n, s, c, c1, s / c }'
