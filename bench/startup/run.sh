#!/usr/bin/env bash
# Start-up benchmark: process start until the first paint of the main window
# (offscreen), MIRT against a minimal Qt program, alternating runs so both
# see the same machine. Each program prints the clock at its first paint;
# the time from launch to that moment is what counts (not the shutdown).
# Prints the medians and the ratios.
set -euo pipefail
build=${1:-build-bench}
runs=${RUNS:-30}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$build"/bin/FORUM* "$folder"/ 2>/dev/null || true
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$folder/runtime"; mkdir -m 700 "$XDG_RUNTIME_DIR"
mirt="$build/bin/bench-startup-mirt"
base="$build/bin/bench-startup-minimal"
"$mirt" "$folder" >/dev/null && "$base" >/dev/null && "$base" --text >/dev/null   # warm the caches once

now() { date +%s%N; }
declare -a tm tb tt
for ((i = 0; i < runs; i++)); do
  t0=$(now); p0=$("$mirt" "$folder")
  t1=$(now); p1=$("$base")
  t2=$(now); p2=$("$base" --text)
  tm+=($(( (p0 - t0) / 1000 ))); tb+=($(( (p1 - t1) / 1000 ))); tt+=($(( (p2 - t2) / 1000 )))
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }
mm=$(median "${tm[@]}"); mb=$(median "${tb[@]}"); mt=$(median "${tt[@]}")
awk -v m="$mm" -v b="$mb" -v t="$mt" -v n="$runs" 'BEGIN {
  printf "start-up until first paint, median of %d runs\n", n
  printf "  mirt            %8.1f ms\n", m / 1000
  printf "  minimal Qt      %8.1f ms\n", b / 1000
  printf "  minimal + text  %8.1f ms\n", t / 1000
  printf "  ratio           %8.2f  (goal <= 1.30, against the empty window)\n", m / b
  printf "  ratio to text   %8.2f  (against the window that draws one line)\n", m / t
}'
