#!/usr/bin/env bash
# Start-up benchmark: process start until the first paint of the main window
# (offscreen), MIRT against a minimal Qt program, alternating runs so both
# see the same machine. Each program prints the clock and its CPU time at its
# first paint; the time from launch to that moment is what counts (not the
# shutdown). Prints the medians and the ratios, CPU time first.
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
# One run of a program: "wall-us cpu-us" until its first paint; the CPU time
# counts from the process's start (dynamic loading included) and is what to
# trust on a busy machine.
one() {
  local t0 out
  t0=$(now)
  out=$("$@")
  echo "$(( (${out% *} - t0) / 1000 )) $(( ${out#* } / 1000 ))"
}
declare -a wm wb wt cm cb ct
for ((i = 0; i < runs; i++)); do
  read -r w c < <(one "$mirt" "$folder"); wm+=("$w"); cm+=("$c")
  read -r w c < <(one "$base"); wb+=("$w"); cb+=("$c")
  read -r w c < <(one "$base" --text); wt+=("$w"); ct+=("$c")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }
report() {
  awk -v what="$1" -v m="$2" -v b="$3" -v t="$4" -v n="$runs" 'BEGIN {
    printf "start-up until first paint, %s, median of %d runs\n", what, n
    printf "  mirt            %8.1f ms\n", m / 1000
    printf "  minimal Qt      %8.1f ms\n", b / 1000
    printf "  minimal + text  %8.1f ms\n", t / 1000
    printf "  ratio           %8.2f  (against the empty window)\n", m / b
    printf "  ratio to text   %8.2f  (goal <= 1.30, against the window that draws one line)\n", m / t
  }'
}
report "CPU time" "$(median "${cm[@]}")" "$(median "${cb[@]}")" "$(median "${ct[@]}")"
report "wall time" "$(median "${wm[@]}")" "$(median "${wb[@]}")" "$(median "${wt[@]}")"
