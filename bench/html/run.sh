#!/usr/bin/env bash
# HTML mail to text: MB/s of the converter, of the one it replaced and of
# libxml2's bare parse, on the test suite's real-world shapes; hostile inputs.
# Then, when the import benchmark's tools are built, an HTML-heavy mailbox
# (MIRT_BENCH_HTML_MB MB, 100 by default, of HTML-only messages made of the
# same shapes, written to a temporary folder): mirt-import against GMime's
# bare parse of it, CPU-time medians of alternating rounds, and the ratio.
# usage: bash bench/html/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
samples="$here/../../tests/data/html-mail"
bin="$build/bin"
[ -x "$bin/html_bench" ] || { echo "missing $bin/html_bench: build with -DMIRT_BENCH=ON" >&2; exit 1; }
"$bin/html_bench" "$samples" "${MIRT_BENCH_REPS:-7}"

if [ ! -x "$bin/gmime_parse_floor" ] || [ ! -x "$bin/mirt-import" ] || [ ! -x /usr/bin/time ]; then
  echo "(gmime_parse_floor, mirt-import or /usr/bin/time missing: no import timing)"
  exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$bin/html_bench" "$samples" --mbox "$scratch/html.mbox" "${MIRT_BENCH_HTML_MB:-100}"
for ((i = 0; i < ${MIRT_BENCH_IMPORT_REPS:-3}; i++)); do
  /usr/bin/time -f "floor %U %S" -a -o "$scratch/times" "$bin/gmime_parse_floor" "$scratch/html.mbox" >/dev/null
  rm -rf "$scratch/out" && mkdir "$scratch/out"
  /usr/bin/time -f "import %U %S" -a -o "$scratch/times" \
    "$bin/mirt-import" --folder "$scratch/out" --forum 3 "$scratch/html.mbox" >/dev/null 2>"$scratch/err" ||
    { cat "$scratch/err" >&2; exit 1; }
done
median() { awk -v n="$1" '$1 == n {print $2 + $3}' "$scratch/times" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
f=$(median floor)
m=$(median import)
mb=$(stat -c %s "$scratch/html.mbox" | awk '{printf "%.0f", $1 / 1e6}')
echo "HTML-heavy mbox, $mb MB, CPU-time medians:"
echo "  GMime bare parse  $f s"
echo "  mirt-import       $m s"
awk -v i="$m" -v f="$f" 'BEGIN {printf "  mirt-import / floor: %.2f by CPU\n", i / f}'
