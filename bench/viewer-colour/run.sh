#!/usr/bin/env bash
# Colours a visible page (60 rows of 120 columns) in each language and prints
# the median time and its ratio to the budget of 1.6 ms (10% of a 16 ms frame).
set -euo pipefail
build=${1:-build-bench}
bin="$build/bin/bench_viewer_colour"
if [ ! -x "$bin" ]; then
  echo "viewer-colour: $bin not built (configure with -DMIRT_BENCH=ON)" >&2
  exit 1
fi
csv=$("$bin" --benchmark_repetitions=15 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null)
echo "$csv" | awk -F, '
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    t = $3; unit = $5; gsub(/"/, "", unit)
    ms = (unit == "ns") ? t / 1e6 : (unit == "us") ? t / 1e3 : (unit == "ms") ? t : t * 1e3
    printf "%-32s median %9.1f us   ratio to 1.6 ms budget %.4f%s\n", name, ms * 1e3, ms / 1.6, (ms < 1.6 ? "" : "   OVER BUDGET")
    if (name == "BM_ColourBasicPage" && ms >= 1.6) over = 1
    found = 1
  }
  END { if (!found) { print "viewer-colour: no benchmark results" > "/dev/stderr"; exit 1 } exit over }'
