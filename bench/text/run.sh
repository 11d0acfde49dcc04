#!/usr/bin/env bash
# The folded finder against ripgrep's case-insensitive fixed-string search
# (`rg -i -F --count-matches`, its defaults otherwise) on the same ~200 MB
# multilingual text (gen_multilingual: eight languages, Zipf word frequencies).
# For a frequent, a middle and a rare Russian word, then words of Latin
# letters: English "the", Polish "nie" (both frequent), two generated Polish
# words of the text made with seed 29, one of middle frequency and one rare,
# and frequent words mixing ASCII and accented letters, "się", "że", "für"
# (words where ripgrep's simple case folding and no normalisation find the same
# as our full folding and NFC, the text being NFC), both count their matches,
# in alternating rounds from the page cache; the run prints the medians of CPU
# time (user + system) and the ratio rg / ours, and fails when the counts differ.
# usage: bash bench/text/run.sh BUILD_DIR [DATA_DIR]
#   MIRT_BENCH_REPS   rounds (default 5)
#   MIRT_BENCH_LATIN  the Latin words (default "the nie hucyfo wiwowa się że für")
set -euo pipefail
build=${1:-build-bench}
data=${2:-/work/benchdata/text}
reps=${MIRT_BENCH_REPS:-5}
latin=${MIRT_BENCH_LATIN:-the nie hucyfo wiwowa się że für}
bin="$build/bin"
text="$data/multilingual-200m.txt"
words="$data/words.txt"
command -v rg >/dev/null || { echo "text: ripgrep (rg) is missing" >&2; exit 1; }
mkdir -p "$data"
if [ ! -s "$text" ] || [ ! -s "$words" ]; then
  "$bin/gen_multilingual" "$text" 200 29 >"$words"
fi
cat "$text" >/dev/null  # into the page cache

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
cpu_of() { /usr/bin/time -f "%U %S" "$@" 2>&1 >/dev/null | awk 'END {printf "%.3f\n", $1 + $2}'; }

status=0
printf '%-10s %-8s %9s %9s %8s %7s\n' rank word "rg s" "ours s" "rg/ours" matches
ranks=(frequent middle rare frequent frequent middle rare frequent frequent frequent)
i=0
while read -r word; do
  rgCount=$(rg -i -F --count-matches -- "$word" "$text" || true)
  ourCount=$("$bin/text_find" "$text" "$word" | awk '{print $1}')
  if [ "${rgCount:-0}" != "$ourCount" ]; then
    echo "text: '$word': rg counts ${rgCount:-0}, ours $ourCount" >&2
    status=1
  fi
  rgTimes=() ourTimes=()
  for ((r = 0; r < reps; r++)); do
    rgTimes+=("$(cpu_of rg -i -F --count-matches -- "$word" "$text")")
    ourTimes+=("$(cpu_of "$bin/text_find" "$text" "$word")")
  done
  rgMed=$(printf '%s\n' "${rgTimes[@]}" | median)
  ourMed=$(printf '%s\n' "${ourTimes[@]}" | median)
  ratio=$(awk -v a="$rgMed" -v b="$ourMed" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}')
  printf '%-10s %-8s %9s %9s %8s %7s\n' "${ranks[$i]:-}" "$word" "$rgMed" "$ourMed" "$ratio" "$ourCount"
  i=$((i + 1))
done < <(cat "$words"; printf '%s\n' $latin)
exit $status
