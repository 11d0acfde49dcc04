#!/usr/bin/env bash
# Viewer control costs and the ratios its goals are stated in: a full repaint
# of a 1600 x 1000 viewer < 8 ms, also with search hits marked on every line
# (reported against the same text unmarked); a one-line scroll <= 0.3 x a full repaint;
# typing at the end of 200,000 lines <= 1.5 x the same on 10 lines; loading
# 10 MB through EDM_LOADFILE <= 1.5 x the model's own load (and set-text).
# CPU-time medians: the machine is shared (typing uses its own timer).
set -euo pipefail
build=${1:-build-bench}
bin="$build/bin/bench_viewer_control"
[ -x "$bin" ] || { echo "viewer-control: $bin not built (configure with -DMIRT_BENCH=ON)" >&2; exit 1; }
export MIRT_BENCHDATA=${MIRT_BENCHDATA:-${TMPDIR:-/tmp}}
# The ratio run has a counter of its own, which the CSV output only takes
# from a run of its own.
run() {
  QT_QPA_PLATFORM=offscreen "$bin" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv --benchmark_filter="$1" 2>/dev/null
}
csv="$(run -BM_LoadFileRatio)
$(run BM_LoadFileRatio)"
echo "$csv" | awk -F, '
  $1 == "name" { for (i = 1; i <= NF; ++i) if ($i ~ /ratio/) rc = i; next }
  $1 ~ /BM_LoadFileRatio.*_median"?$/ && rc { loadRatio = $rc }
  $1 ~ /_median"?$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/manual_time$/, "", name)
    unit = $5; gsub(/"/, "", unit)
    f = (unit == "ns") ? 1e-6 : (unit == "us") ? 1e-3 : (unit == "ms") ? 1 : 1e3
    # manual-time runs report their own timer as real time
    ms = (name ~ /TypeAtEnd|LoadFileRatio/) ? $3 * f : $4 * f
    t[name] = ms
    printf "%-26s median %10.3f ms  (wall %10.3f ms)\n", name, ms, $3 * f
  }
  END {
    ok = 1
    full = t["BM_FullRepaint"]
    printf "full repaint 1600 x 1000:             %7.3f ms (goal < 8)%s\n", full, full < 8 ? "" : "   OVER"
    if (full >= 8) ok = 0
    hits = t["BM_FullRepaintHits/1"]
    printf "full repaint, hits on every line:     %7.3f ms (goal < 8)%s\n", hits, hits < 8 ? "" : "   OVER"
    if (hits >= 8) ok = 0
    printf "  hits marked / the same unmarked:    %7.3f\n", hits / t["BM_FullRepaintHits/0"]
    printf "setting hit words on 10 MB:           %7.3f ms\n", t["BM_SetHitWords10MB"]
    r = t["BM_ScrollOneLine"] / full
    printf "one-line scroll / full repaint:       %7.3f (goal <= 0.3)%s\n", r, r <= 0.3 ? "" : "   OVER"
    if (r > 0.3) ok = 0
    r = t["BM_TypeAtEnd/200000"] / t["BM_TypeAtEnd/10"]
    printf "typing 200,000 / 10 lines:            %7.3f (goal <= 1.5)%s\n", r, r <= 1.5 ? "" : "   OVER"
    if (r > 1.5) ok = 0
    r = loadRatio + 0
    printf "EDM_LOADFILE / model load of 10 MB:   %7.3f (goal <= 1.5, alternated in one run)%s\n", r, r <= 1.5 ? "" : "   OVER"
    if (r > 1.5) ok = 0
    printf "  the same from separate medians:     %7.3f\n", t["BM_LoadFileMessage"] / t["BM_ModelLoadFile"]
    printf "EDM_LOADFILE / model set-text 10 MB:  %7.3f\n", t["BM_LoadFileMessage"] / t["BM_ModelSetText"]
    exit ok ? 0 : 1
  }'
