#!/usr/bin/env bash
# Index benchmark: mirt-search's n-gram index against its scan.
# Generates the archive when it is missing (gen_archive --zipf), builds the
# index once (CPU time, MB/s of store per core, its size against the store),
# then times each query of the archive's bench-words.tsv in alternating rounds
# (index, scan, index, scan, ...) from the page cache, and the rare word also
# with the archive's files (store, topic index, n-gram index) evicted from the
# page cache before each run. Prints medians of wall and CPU time, the ratios
# scan / index, and the peak memory of the queries. Every run's records must
# equal the scan's (and the planted counts): a difference fails the run.
# A mirt-search without the index (find knows no --no-index) gets its scan
# timed alone, and the run says so.
# usage: bash bench/index/run.sh BUILD_DIR [DATA_DIR] [SIZE_GB]
#   SIZE_GB  store size in GiB of the archive to generate (default 1.5; 8 for
#            the large run); DATA_DIR defaults to /work/benchdata/index-SIZE_GBg
#   MIRT_BENCH_REPS   rounds (default 5)
#   MIRT_SEARCH       the mirt-search to time (default BUILD_DIR/bin/mirt-search)
#   MIRT_BENCH_WORDS  the query list for an archive not made by --zipf (e.g.
#                     bench/index/archive-words.tsv for bench/archive's archive)
#   MIRT_BENCH_KEEP_GOING  when set, a difference between index and scan is
#                     reported and counted, and the run goes on (and fails at
#                     its end)
set -euo pipefail
build=${1:-build-bench}
size=${3:-${MIRT_BENCH_INDEX_GB:-1.5}}
data=${2:-/work/benchdata/index-${size}g}
reps=${MIRT_BENCH_REPS:-5}
bin="$build/bin"
search=${MIRT_SEARCH:-$bin/mirt-search}
words=${MIRT_BENCH_WORDS:-$data/bench-words.tsv}

fail() {
  echo "bench/index: FAIL: $*" >&2
  exit 1
}
for tool in "$bin/gen_archive" "$bin/bench-index-evict" "$bin/bench-index-timed" "$search"; do
  [ -x "$tool" ] || fail "missing $tool: build with -DMIRT_BENCH=ON"
done
[[ $size =~ ^[0-9]+([.][0-9]+)?$ ]] || fail "SIZE_GB is a number of GB, not $size"
[[ $reps =~ ^[1-9][0-9]*$ ]] || fail "MIRT_BENCH_REPS is a count, not $reps"

scratch=$(mktemp -d)
created=""  # index files to remove at the end (archives not made by --zipf)
restore=""  # "store_size index_size" of forum 3 while the extension test has it grown
cleanup() {
  if [ -n "$restore" ]; then
    truncate -s "${restore% *}" "$data/FORUM3.DAT"
    truncate -s "${restore#* }" "$data/FORUM3.IDX"
  fi
  [ -z "$created" ] || (cd "$data" && xargs -d '\n' rm -f -- <<<"$created")
  rm -rf "$scratch"
}
trap cleanup EXIT

mismatches=0  # with MIRT_BENCH_KEEP_GOING set, a difference is counted and the run goes on

# timed OUT CMD...: "wall user sys maxrss_kb status" of one run; its output in
# OUT, its standard error in OUT.err.
timed() { "$bin/bench-index-timed" "$@"; }

# gen_archive writes bench-words.tsv last: without it, a folder is not one it
# finished, and an archive in it is never overwritten.
if [ -n "${MIRT_BENCH_WORDS:-}" ]; then
  [ -s "$data/FORUM3.DAT" ] || fail "no archive in $data (bench/archive/run.sh writes the archive search's archive)"
elif [ ! -s "$words" ]; then
  if compgen -G "$data/FORUM[1-4].*" >/dev/null; then
    fail "$data holds forums but no bench-words.tsv: an interrupted generation (remove the folder) or an archive of its own (set MIRT_BENCH_WORDS)"
  fi
  mkdir -p "$data"
  need=$(awk -v g="$size" 'BEGIN {printf "%.0f", g * 1.2 * 1073741824}')
  free=$(df --output=avail -B1 "$data" | tail -1)
  [ "$free" -gt "$need" ] || fail "$data has $((free >> 20)) MB free; a $size GB archive needs about $((need >> 20)) MB"
  echo "generating a $size GB archive in $data ..."
  read -r w u s _ st < <(timed "$scratch/gen" "$bin/gen_archive" --zipf --store-gb "$size" "$data")
  [ "$st" = 0 ] || fail "gen_archive: $(cat "$scratch/gen.err")"
  awk -v w="$w" -v c="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')" \
    'BEGIN {printf "generated in %.1f s wall, %.1f s CPU\n", w, c}'
  sed 's/^/  /' "$scratch/gen.err"
fi
[ -s "$words" ] || fail "no query list $words"
generated=0
head -1 "$words" | grep -q 'gen_archive --zipf' && [ "$words" = "$data/bench-words.tsv" ] && generated=1
# The index goes beside the archive; were the folder read-only, under the
# cache folder, which is then the data folder's own.
export XDG_CACHE_HOME="$data/.cache"

store=$(cat "$data"/FORUM[1-3].DAT | wc -c)
echo "message store: $(awk -v b="$store" 'BEGIN {printf "%.2f GiB", b / 1073741824}'), topics: $(cat "$data"/FORUM[1-3].IDX | wc -l), $reps rounds"

# The archive's files, the index's among them (for the evicted runs).
data_files() { find "$data" -type f ! -name bench-words.tsv; }
# "path size mtime" of every file, to find what the index build wrote.
snapshot() { find "$data" -type f -printf '%P\t%s\t%T@\n' | sort; }

# Does this mirt-search have the index? find --no-index is refused (status 2,
# "unknown option") when it does not.
read -r _ _ _ first_text < <(grep -v '^#' "$words" | head -1 | tr '\t' ' ')
rc=0
"$search" --folder "$data" find --no-index -- "$first_text" >/dev/null 2>"$scratch/probe.err" || rc=$?
has_index=1
if [ "$rc" = 2 ] && grep -q -- 'no-index' "$scratch/probe.err"; then
  has_index=0
  echo "NOTE: $search has no index (find --no-index is an unknown option): only the scan is timed"
elif [ "$rc" -gt 1 ]; then
  fail "find --no-index failed (status $rc): $(cat "$scratch/probe.err")"
fi

index_bytes=0
if [ "$has_index" = 1 ]; then
  if [ "$generated" = 1 ]; then
    # A fresh build, not an update: the index of an earlier run goes first.
    find "$data" -type f ! -name 'FORUM[1-4].DAT' ! -name 'FORUM[1-4].IDX' ! -name bench-words.tsv -print -delete |
      sed 's/^/removed the earlier index file /'
  elif find "$data" -type f ! -name 'FORUM[1-4].DAT' ! -name 'FORUM[1-4].IDX' ! -name 'FORUM4.*' | grep -q .; then
    echo "NOTE: $data holds files besides the forums' (an earlier index?): the build may be an update"
  fi
  snapshot >"$scratch/before"
  read -r w u s rss st < <(timed "$scratch/index" "$search" --folder "$data" index)
  [ "$st" = 0 ] || fail "mirt-search index failed (status $st): $(cat "$scratch/index.err")"
  snapshot >"$scratch/after"
  comm -13 "$scratch/before" "$scratch/after" >"$scratch/written"
  [ -s "$scratch/written" ] || fail "mirt-search index wrote no file under $data"
  index_bytes=$(awk -F'\t' '{s += $2} END {print s + 0}' "$scratch/written")
  [ "$generated" = 1 ] || created=$(cut -f1 "$scratch/written")
  echo "index files: $(cut -f1 "$scratch/written" | tr '\n' ' ')"
  build_cpu=$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')
  awk -v w="$w" -v u="$u" -v s="$s" -v rss="$rss" -v st="$store" -v ib="$index_bytes" 'BEGIN {
    c = u + s
    printf "index build: %.2f s CPU [%.2f s wall], peak %.0f MB: %.1f MB/s of store per core (goal >= 100) %s\n",
           c, w, rss / 1024, st / 1e6 / c, (st / 1e6 / c >= 100 ? "ok" : "MISSED")
    printf "index size: %.1f MB = %.2f%% of the store (goal <= 20%%) %s\n",
           ib / 1e6, 100 * ib / st, (ib <= 0.2 * st ? "ok" : "MISSED") }'
fi

# What the index says of itself on a query (--verbose, a global or a find
# option, when this mirt-search has it): an index that is not used shows here.
if [ "$has_index" = 1 ]; then
  for where in global find; do
    if [ "$where" = global ]; then
      cmd=("$search" --verbose --folder "$data" find -- "$first_text")
    else
      cmd=("$search" --folder "$data" find --verbose -- "$first_text")
    fi
    rc=0
    "${cmd[@]}" >/dev/null 2>"$scratch/verbose.err" || rc=$?
    if [ "$rc" -le 1 ]; then
      grep -v 'topic(s)$' "$scratch/verbose.err" | sed 's/^/find --verbose says: /' || true
      break
    fi
  done
fi

# check OUT LABEL EXPECTED: the run's status and records against the scan's.
check() {
  local out=$1 label=$2 expected=$3 st=$4
  [ "$st" = 0 ] || [ "$st" = 1 ] || fail "$label: mirt-search failed (status $st): $(head -3 "$out.err")"
  if ! cmp -s "$out" "$scratch/ref"; then
    echo "--- scan (first differences)  +++ index" >&2
    diff "$scratch/ref" "$out" | head -20 >&2 || true
    local msg
    msg="$label: the index's records differ from the scan's ($(wc -l <"$out") against $(wc -l <"$scratch/ref"))"
    [ -n "${MIRT_BENCH_KEEP_GOING:-}" ] || fail "$msg"
    echo "bench/index: FAIL: $msg" >&2
    mismatches=$((mismatches + 1))
  fi
}
# median FILE COLUMN
median() { awk -v c="$1" '{print $c}' "$2" | sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

printf '\n%-9s %-5s %8s %9s %9s %9s %9s %8s %8s %6s %7s %8s %8s\n' query cache topics idx_wall idx_cpu scan_wall \
  scan_cpu wall_x cpu_x goal met idx_MB scan_MB
peak_rss=0
while IFS=$'\t' read -r label mode expected text; do
  case $label in '#'* | '') continue ;; esac
  args=(--mode "$mode" -- "$text")
  noindex=()
  [ "$has_index" = 1 ] && noindex=(--no-index)
  # The scan's records are the reference (and the warm-up run).
  read -r _ _ _ _ st < <(timed "$scratch/ref" "$search" --folder "$data" find "${noindex[@]}" "${args[@]}")
  [ "$st" = 0 ] || [ "$st" = 1 ] || fail "$label: the scan failed (status $st): $(head -3 "$scratch/ref.err")"
  found=$(wc -l <"$scratch/ref")
  [ "$expected" -lt 0 ] || [ "$found" = "$expected" ] ||
    fail "$label: the scan found $found topics where $expected hold \"$text\" (the archive or its list is wrong)"
  if [ "$has_index" = 1 ]; then
    read -r _ _ _ _ st < <(timed "$scratch/run" "$search" --folder "$data" find "${args[@]}")
    check "$scratch/run" "$label" "$expected" "$st"
    grep -v 'topic(s)$' "$scratch/run.err" | sed "s/^/  $label, index run says: /" || true
  fi
  cold_runs=no
  [ "$label" = rare ] && cold_runs=yes
  for cache in warm cold; do
    [ "$cache" = warm ] || [ "$cold_runs" = yes ] || continue
    : >"$scratch/t_index"
    : >"$scratch/t_scan"
    for ((r = 0; r < reps; r++)); do
      if [ "$has_index" = 1 ]; then
        [ "$cache" = warm ] || data_files | xargs -d '\n' "$bin/bench-index-evict" >"$scratch/evicted"
        read -r w u s rss st < <(timed "$scratch/run" "$search" --folder "$data" find "${args[@]}")
        check "$scratch/run" "$label" "$expected" "$st"
        echo "$w $(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') $rss" >>"$scratch/t_index"
      fi
      [ "$cache" = warm ] || data_files | xargs -d '\n' "$bin/bench-index-evict" >"$scratch/evicted"
      read -r w u s rss st < <(timed "$scratch/run" "$search" --folder "$data" find "${noindex[@]}" "${args[@]}")
      check "$scratch/run" "$label" "$expected" "$st"
      echo "$w $(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') $rss" >>"$scratch/t_scan"
    done
    goal=-
    case $label:$cache in
      rare:warm) goal=30 ;; rare:cold) goal=50 ;; mid:*) goal=3 ;; two_rare:* | phrase:*) goal=10 ;;
      frequent:*) goal=0.95 ;;
    esac
    sw=$(median 1 "$scratch/t_scan") sc=$(median 2 "$scratch/t_scan") srss=$(median 3 "$scratch/t_scan")
    if [ "$has_index" = 1 ]; then
      iw=$(median 1 "$scratch/t_index") ic=$(median 2 "$scratch/t_index")
      irss=$(awk '$3 > m {m = $3} END {print m + 0}' "$scratch/t_index")
      peak_rss=$(awk -v a="$peak_rss" -v b="$irss" 'BEGIN {print (b > a ? b : a)}')
    else
      iw=- ic=- irss=-
    fi
    awk -v l="$label" -v c="$cache" -v n="$found" -v iw="$iw" -v ic="$ic" -v sw="$sw" -v sc="$sc" -v g="$goal" \
      -v irss="$irss" -v srss="$srss" 'BEGIN {
      if (iw == "-") {
        printf "%-9s %-5s %8d %9s %9s %9.3f %9.3f %8s %8s %6s %7s %8s %8.1f\n", l, c, n, "-", "-", sw, sc, "-", "-", g, "-", "-", srss / 1024
        exit
      }
      wx = sw / (iw > 0 ? iw : 1e-6); cx = sc / (ic > 0 ? ic : 1e-6)
      met = g == "-" ? "-" : (wx >= g ? "ok" : "MISSED")
      printf "%-9s %-5s %8d %9.4f %9.4f %9.3f %9.3f %7.1fx %7.1fx %6s %7s %8.1f %8.1f\n", l, c, n, iw, ic, sw, sc, wx, cx, g, met, irss / 1024, srss / 1024 }'
    [ "$cache" = warm ] || sed 's/^/          (before each cold run: /; s/$/)/' "$scratch/evicted"
  done
done <"$words"

echo
echo "topics: the scan's results; the index gave other records in $mismatches run(s). *_wall, *_cpu: medians"
echo "in seconds (CPU = user + system); wall_x, cpu_x: scan / index; goal: least wall_x; idx_MB: the largest"
echo "peak resident memory of an index query, scan_MB: the median of the scan's. warm: from the page cache;"
echo "cold: the archive's files (forums and index) evicted from the page cache before each run."
if [ "$has_index" = 1 ]; then
  awk -v m="$peak_rss" 'BEGIN {printf "peak memory of an index query: %.1f MB (goal <= 64) %s\n", m / 1024, (m <= 65536 ? "ok" : "MISSED")}'
else
  echo "NOTE: scan only: this mirt-search has no index"
fi

# Agreement beyond the timed queries (not timed): other scopes, fields and
# modes, and a search in the results of another.
if [ "$has_index" = 1 ]; then
  text_of() { awk -F'\t' -v l="$1" '$1 == l {print $4; exit}' "$words"; }
  rare_t=$(text_of rare) mid_t=$(text_of mid) phrase_t=$(text_of phrase)
  two_t=$(text_of two_rare)
  [ -n "$two_t" ] || two_t=$(text_of two_words)
  "$search" --folder "$data" find --no-index -- "$mid_t" >"$scratch/listed" 2>/dev/null || true
  sweep=(
    "--scope|3|--mode|any|--|$two_t"
    "--scope|1|--|$mid_t"
    "--marked|13|--|$mid_t"
    "--field|subject|--|$mid_t"
    "--field|author|--|Mike"
    "--scope|3|--mode|exact|--|$phrase_t"
    "--mode|any|--|$rare_t $mid_t"
    "--scope|results|--listed|$scratch/listed|--|the"
  )
  before_sweep=$mismatches
  for entry in "${sweep[@]}"; do
    IFS='|' read -r -a args <<<"$entry"
    [ -n "${args[-1]}" ] || continue
    read -r _ _ _ _ st < <(timed "$scratch/ref" "$search" --folder "$data" find --no-index "${args[@]}")
    [ "$st" = 0 ] || [ "$st" = 1 ] || fail "find --no-index ${args[*]} failed (status $st): $(head -3 "$scratch/ref.err")"
    read -r _ _ _ _ st < <(timed "$scratch/run" "$search" --folder "$data" find "${args[@]}")
    check "$scratch/run" "find ${args[*]}" -1 "$st"
  done
  echo "index and scan disagreed on $((mismatches - before_sweep)) of ${#sweep[@]} more queries (other scopes, fields, modes, in results)"
fi

# Extending the index: 1% of the store added to forum 3 as new topics (as an
# import does), the index brought up to date; its cost must follow the new
# text. Then the forum is cut back to its old size, which leaves the index
# stale: the queries must still give the scan's records. Generated archives
# only (this one is changed and restored).
if [ "$has_index" = 1 ] && [ "$generated" = 1 ]; then
  echo
  old_dat=$(stat -c %s "$data/FORUM3.DAT") old_idx=$(stat -c %s "$data/FORUM3.IDX")
  restore="$old_dat $old_idx"
  before_update=$mismatches
  add_mb=$(awk -v b="$store" 'BEGIN {m = b / 1048576 / 100; printf "%.1f", (m < 1 ? 1 : m)}')
  "$bin/gen_archive" --zipf --append-mb "$add_mb" "$data" 2>/dev/null || fail "gen_archive --append-mb failed"
  added=$(($(stat -c %s "$data/FORUM3.DAT") - old_dat))
  read -r w u s _ st < <(timed "$scratch/update" "$search" --folder "$data" index)
  [ "$st" = 0 ] || fail "mirt-search index after the addition failed (status $st): $(cat "$scratch/update.err")"
  awk -v w="$w" -v c="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')" -v a="$added" -v st="$store" \
    -v bc="${build_cpu:-0}" 'BEGIN {
    printf "index update after adding %.1f MB (%.2f%% of the store): %.3f s CPU [%.3f s wall], %.1f MB/s of new text per core;\n", a / 1e6, 100 * a / st, c, w, a / 1e6 / c
    if (bc > 0) printf "  the full build took %.2f s CPU: the update costs %.2f of it for %.2f%% of the text (goal: in proportion)\n", bc, c / bc, 100 * a / st }'
  for entry in rare mid; do
    IFS=$'\t' read -r label mode expected text < <(grep "^$entry"$'\t' "$words")
    timed "$scratch/ref" "$search" --folder "$data" find --no-index --mode "$mode" -- "$text" >/dev/null
    read -r _ _ _ _ st < <(timed "$scratch/run" "$search" --folder "$data" find --mode "$mode" -- "$text")
    check "$scratch/run" "$label after the update" -1 "$st"
  done
  truncate -s "$old_dat" "$data/FORUM3.DAT"
  truncate -s "$old_idx" "$data/FORUM3.IDX"
  restore=""
  for entry in rare mid; do
    IFS=$'\t' read -r label mode expected text < <(grep "^$entry"$'\t' "$words")
    timed "$scratch/ref" "$search" --folder "$data" find --no-index --mode "$mode" -- "$text" >/dev/null
    read -r _ _ _ _ st < <(timed "$scratch/run" "$search" --folder "$data" find --mode "$mode" -- "$text")
    check "$scratch/run" "$label with the forum cut back under the index" -1 "$st"
  done
  echo "index and scan disagreed in $((mismatches - before_update)) of 4 runs after the update and after cutting forum 3 back (a stale index)"
  echo "(forum 3's index is left stale: the next run builds it afresh; mirt-search index brings it up to date)"
fi

# SQLite FTS5's trigram index on 10 MB of the same kind of text, for comparison.
if [ -x "$bin/bench-index-fts5" ]; then
  echo
  mkdir -p "$scratch/fts5"
  "$bin/gen_archive" --zipf --store-mb 10 "$scratch/fts5" 2>/dev/null || fail "gen_archive --zipf --store-mb 10 failed"
  "$bin/bench-index-fts5" "$scratch/fts5" || fail "bench-index-fts5 failed"
fi
[ "$mismatches" = 0 ] || fail "the index's records differed from the scan's in $mismatches run(s)"
