#!/usr/bin/env bash
# Main-window benchmarks on the large archive (made here when missing):
# choosing a forum of a million topics until the grid has painted against
# LoadTopicIndex alone, and a full-text search through the window against
# mirt-search doing the same search. CPU-time medians and ratios.
# usage: bash bench/mainwindow/run.sh BUILD_DIR [DATA_DIR]
set -euo pipefail
build=${1:-build-bench}
data=${2:-${MIRT_BENCH_DATA:-/work/benchdata/archive}}
reps=${MIRT_BENCH_REPS:-5}
bin="$build/bin"
[ -x "$bin/bench-mainwindow" ] || { echo "missing $bin/bench-mainwindow: build with -DMIRT_BENCH=ON" >&2; exit 1; }
if [ ! -s "$data/FORUM3.IDX" ]; then
  [ -x "$bin/gen_archive" ] || { echo "no archive in $data and no $bin/gen_archive" >&2; exit 1; }
  echo "generating the archive in $data ..."
  mkdir -p "$data"
  "$bin/gen_archive" "$data"
fi
export QT_QPA_PLATFORM=offscreen

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"

# A program folder whose forum 1 holds one million topics (the first million
# of the archive's largest index), the stores linked in.
mkdir -p "$work/million"
head -n 1000000 "$data/FORUM3.IDX" > "$work/million/FORUM1.IDX"
ln -s "$data/FORUM3.DAT" "$work/million/FORUM1.DAT"
echo "== choosing a forum of $(wc -l < "$work/million/FORUM1.IDX") topics until the grid has painted"
"$bin/bench-mainwindow" load "$work/million" 1 "$reps" | tee "$work/load.txt" | sed 's/^/  /'
awk '$1 == "window_cpu_ms" {w = $2} $1 == "loadtopicindex_cpu_ms" {b = $2}
     END {printf "  ratio window / LoadTopicIndex %.2f (goal <= 1.30)\n", w / b}' "$work/load.txt"

# The search folder: the archive's forums, all marked.
mkdir -p "$work/archive"
for f in "$data"/FORUM?.IDX "$data"/FORUM?.DAT; do ln -s "$f" "$work/archive/"; done
# A frequent word (a million results: grid and header updates), two words
# and a rare word; MIRT_BENCH_TEXT picks one.
if [ -n "${MIRT_BENCH_TEXT:-}" ]; then texts=("$MIRT_BENCH_TEXT"); else texts=("the" "window handle" "xylophone"); fi
for search_text in "${texts[@]}"; do
  echo "== full-text search \"$search_text\", all words, all marked forums"
  "$bin/bench-mainwindow" search "$work/archive" "$search_text" "$reps" | tee "$work/search.txt" | sed 's/^/  /'
  TIMEFORMAT='%U %S'
  : > "$work/times"
  for ((i = 0; i < reps; i++)); do
    { time "$bin/mirt-search" --folder "$work/archive" find "$search_text" > "$work/out"; } 2>> "$work/times"
  done
  base=$(awk '{print ($1 + $2) * 1000}' "$work/times" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
  echo "  mirt-search_cpu_ms $base ($(wc -l < "$work/out") results)"
  awk -v b="$base" '$1 == "window_cpu_ms" {printf "  ratio window / mirt-search %.2f (goal <= 1.15)\n", $2 / b}' "$work/search.txt"
done
