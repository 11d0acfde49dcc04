#!/usr/bin/env bash
# The information dialog's opening time: in each of RUNS processes it is
# opened five times; prints the medians (CPU and wall ms) of the first
# openings and of the second ones. The goal is 50 ms for an opening.
set -euo pipefail
build=${1:-build-bench}
runs=${RUNS:-15}
bin="$build/bin/bench-info-dialog"
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"
"$bin" 1 >/dev/null   # warm the caches once
for ((i = 0; i < runs; i++)); do "$bin" 5 >>"$work/openings"; done
median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
for n in 1 2; do
  cpu=$(awk -v n=$n '$1 == n {print $2}' "$work/openings" | median)
  wall=$(awk -v n=$n '$1 == n {print $3}' "$work/openings" | median)
  printf 'information dialog, opening %d: median of %d runs  %7.1f ms CPU  %7.1f ms wall\n' "$n" "$runs" "$cpu" "$wall"
done
