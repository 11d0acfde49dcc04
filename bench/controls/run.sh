#!/usr/bin/env bash
# Repaint costs of the custom controls: medians, the ratio of painting the
# grid over 2,000,000 topics to painting it over 100 (goal <= 1.2), and each
# time against its budget (page-down 2 ms, hover 1 ms, bar step 0.5 ms).
# Judged on CPU time: the machine is shared, and wall time then measures the
# neighbours as much as the controls (both are printed).
set -euo pipefail
build=${1:-build-bench}
bin="$build/bin/bench_controls"
if [ ! -x "$bin" ]; then
  echo "controls: $bin not built (configure with -DMIRT_BENCH=ON)" >&2
  exit 1
fi
csv=$(QT_QPA_PLATFORM=offscreen "$bin" --benchmark_repetitions=15 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null)
echo "$csv" | awk -F, '
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
    unit = $5; gsub(/"/, "", unit)
    f = (unit == "ns") ? 1e-6 : (unit == "us") ? 1e-3 : (unit == "ms") ? 1 : 1e3
    med[name] = $4 * f; wall[name] = $3 * f; order[++n] = name
  }
  END {
    if (n == 0) { print "controls: no benchmark results" > "/dev/stderr"; exit 1 }
    budget["BM_GridPageDown"] = 2; budget["BM_ButtonHover"] = 1; budget["BM_BarStepUp"] = 0.5
    for (i = 1; i <= n; ++i) {
      name = order[i]; ms = med[name]
      line = sprintf("%-26s median cpu %8.1f us  wall %8.1f us", name, ms * 1e3, wall[name] * 1e3)
      if (name in budget)
        line = line sprintf("   ratio to %.1f ms budget %.3f%s", budget[name], ms / budget[name], ms < budget[name] ? "" : "   OVER BUDGET")
      if ((name in budget) && ms >= budget[name]) over = 1
      print line
    }
    small = med["BM_GridPaint/100"]; huge = med["BM_GridPaint/2000000"]
    if (small > 0) {
      r = huge / small
      printf "grid paint 2,000,000 / 100 topics: ratio %.3f (goal <= 1.2)%s\n", r, r <= 1.2 ? "" : "   OVER GOAL"
      if (r > 1.2) over = 1
    }
    exit over
  }'
