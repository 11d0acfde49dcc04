#!/usr/bin/env bash
# HTML mail to text: MB/s of the converter, of the one it replaced and of
# libxml2's bare parse, on the test suite's real-world shapes; hostile inputs.
# usage: bash bench/html/run.sh BUILD_DIR
set -euo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/bin/html_bench"
[ -x "$bin" ] || { echo "missing $bin: build with -DMIRT_BENCH=ON" >&2; exit 1; }
"$bin" "$here/../../tests/data/html-mail" "${MIRT_BENCH_REPS:-7}"
