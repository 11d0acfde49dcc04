#!/usr/bin/env bash
# Runs every benchmark script found in bench/*/run.sh with the bench build folder.
# bench/index runs here on a 1.5 GB archive; its 8 GB run is started by hand:
#   bash bench/index/run.sh build-bench /work/benchdata/index-8g 8
set -euo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for script in "$here"/*/run.sh; do
  [ -e "$script" ] || continue
  echo "== $(basename "$(dirname "$script")")"
  bash "$script" "$build" || status=1
done
exit $status
