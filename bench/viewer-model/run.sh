#!/usr/bin/env bash
# Runs the viewer model benchmarks and prints medians and the ratios the
# targets are stated in: setting 10 MB <= 10 x memcpy; each edit at the end of
# 200,000 lines <= 1.5 x the same edit on 10 lines (times are per batch of 1000).
set -euo pipefail
build=${1:-build-bench}
bin="$build/bin/bench_viewer_model"
[ -x "$bin" ] || { echo "viewer-model: $bin not built"; exit 1; }
csv=$("$bin" --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
             --benchmark_format=csv 2>/dev/null)
echo "$csv" | awk -F, '
  /_median"?,/ {
    name=$1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/manual_time$/, "", name)
    t[name]=$3; u[name]=$5; gsub(/"/, "", u[name])
    printf "%-28s median %12.3f %s\n", name, $3, u[name]
  }
  END {
    ok=1
    r=t["BM_SetTextWrapped"]/t["BM_Memcpy"]
    printf "set 10 MB text / memcpy:        %6.2f  (target <= 10)\n", r; if (r>10) ok=0
    split("BM_TypeAtEnd BM_EnterAtEnd BM_BackspaceAtEnd BM_UndoAtEnd", ops, " ")
    for (i=1;i<=4;i++) {
      r=t[ops[i] "/200000"]/t[ops[i] "/10"]
      printf "%-18s 200k/10 lines: %6.2f  (target <= 1.5)\n", ops[i], r; if (r>1.5) ok=0
    }
    exit ok?0:1
  }'
