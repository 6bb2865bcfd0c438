#!/usr/bin/env bash
# Benchmark of reljoin (with its default threads and with one) against DuckDB
# and Polars (from npm, pinned in bench/node/), sqlite3 (in memory) and
# coreutils sort+join on the generated workloads W1..W4; prints a Markdown
# table of median wall time and peak memory, the ratios with their targets,
# and a check that every tool gives the same bag of result rows. Exits
# non-zero when a tool fails, cannot be installed, or the results differ.
# Never reads standard input. See bench/README.md.
set -euo pipefail
export LC_ALL=C
# reljoin's "default threads" runs must see no thread count from the caller.
unset RELJOIN_THREADS

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rows=1000000
runs=5
seed=1
data="$repo/bench/data"
build="$repo/build-release"
timeout_s=1800
scale=1
workloads="w1 w2 w3 w4"
all_peers="duckdb2 duckdb1 polars sqlite3 coreutils cat"
peers_selected=$all_peers
chart=""
replace=0

usage() {
  cat <<EOF
usage: bench/run.sh [--rows N] [--runs K] [--seed S] [--data DIR] [--build-dir DIR]
                    [--workloads "w1 w2 w3 w4"] [--timeout SECONDS] [--no-scale]
                    [--tools "duckdb2 duckdb1 polars sqlite3 coreutils cat"]
                    [--chart FILE.svg] [--replace]

  --rows N        rows per relation (default $rows; 10000000 for the large runs)
  --runs K        timed runs of each tool on each workload (default $runs)
  --seed S        seed of the generated data (default $seed)
  --data DIR      where the workloads and the outputs go (default bench/data)
  --build-dir DIR where the Release build of reljoin goes (default build-release)
  --workloads L   which workloads to run (default "$workloads")
  --timeout S     longest a single run may take (default $timeout_s)
  --no-scale      skip the runs of reljoin at N/10 rows (the growth ratio)
  --tools L       the tools run beside reljoin (default "$all_peers"); at
                  10,000,000 rows "duckdb2 duckdb1" saves most of an hour
  --chart F.svg   also draw the times as an SVG chart (bench/chart.sh, gnuplot)
  --replace       also time reljoin writing over the output of its run before,
                  as a user running it again does, beside writing a new file
EOF
}

die() {
  echo "bench: $*" >&2
  exit 1
}
log() { echo "bench: $*" >&2; }

while [ $# -gt 0 ]; do
  case "$1" in
    --rows | --runs | --seed | --data | --build-dir | --workloads | --timeout | --tools | --chart)
      [ $# -ge 2 ] || die "$1 needs a value"
      case "$1" in
        --rows) rows=$2 ;;
        --runs) runs=$2 ;;
        --seed) seed=$2 ;;
        --data) data=$2 ;;
        --build-dir) build=$2 ;;
        --workloads) workloads=$2 ;;
        --timeout) timeout_s=$2 ;;
        --tools) peers_selected=$2 ;;
        --chart) chart=$2 ;;
      esac
      shift 2
      ;;
    --no-scale) scale=0; shift ;;
    --replace) replace=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 1 ;;
  esac
done

for n in "$rows" "$runs" "$seed" "$timeout_s"; do
  [[ "$n" =~ ^[0-9]+$ ]] || die "not a number: '$n'"
done
[ "$rows" -ge 10 ] || die "--rows must be at least 10"
[ "$runs" -ge 1 ] || die "--runs must be at least 1"
for w in $workloads; do
  case "$w" in w1 | w2 | w3 | w4) ;; *) die "unknown workload '$w'" ;; esac
done
for tool in $peers_selected; do
  case " $all_peers " in *" $tool "*) ;; *) die "unknown tool '$tool' (tools: $all_peers)" ;; esac
done
[ "$rows" -ge 100 ] || scale=0
mkdir -p "$data" "$build"
data=$(cd "$data" && pwd)
build=$(cd "$build" && pwd)

# --- Tools -------------------------------------------------------------------

need=()
command -v sqlite3 >/dev/null || need+=(sqlite3)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
command -v g++ >/dev/null || need+=(g++)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
[ -z "$chart" ] || command -v gnuplot >/dev/null || need+=(gnuplot-nox)
if [ ${#need[@]} -gt 0 ]; then
  log "installing ${need[*]} with apt-get"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
  "${sudo[@]}" apt-get update -q </dev/null >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${need[@]}" </dev/null >&2
fi

log "building reljoin (Release) in $build"
if ! { cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
  cmake --build "$build" --target reljoin -j2; } </dev/null >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  die "the build failed"
fi
reljoin="$build/reljoin"
gen="$build/bench-gen"
timer="$build/bench-timer"
for tool in gen timer; do
  g++ -std=c++17 -O2 -Wall -Wextra -Werror -o "$build/bench-$tool" "$repo/bench/$tool.cc" \
    </dev/null ||
    die "bench/$tool.cc does not build"
done

# DuckDB and Polars: the exact versions in bench/node/package-lock.json,
# installed into bench/node/node_modules when missing or when the lock file
# changed. They are part of every run, CI's included: a failed install ends
# the benchmark rather than leaving them out.
peers="$repo/bench/node"
peers_stamp="$peers/node_modules/.bench-stamp"
lock_sum=$(cksum <"$peers/package-lock.json")
if [ ! -f "$peers_stamp" ] || [ "$(cat "$peers_stamp")" != "$lock_sum" ]; then
  log "installing DuckDB and Polars with npm ci in $peers"
  if ! (cd "$peers" && npm ci --no-audit --no-fund --engine-strict=false) </dev/null \
    >"$build/bench-npm.log" 2>&1; then
    cat "$build/bench-npm.log" >&2
    die "npm ci failed in bench/node: DuckDB and Polars are required (see above)"
  fi
  echo "$lock_sum" >"$peers_stamp"
fi
(cd "$peers" && node -e 'require("@duckdb/node-api"); require("nodejs-polars")') </dev/null ||
  die "DuckDB or Polars do not load from bench/node/node_modules (remove it to install again)"
version_of() { (cd "$peers" && node -p "require('$1/package.json').version") </dev/null; }
duckdb_version=$(version_of @duckdb/node-api)
polars_version=$(version_of nodejs-polars)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- Data --------------------------------------------------------------------

# gen_data N: the workloads at N rows in $data/nN, made again only when the
# size, the seed or the generator changed.
gen_data() {
  local n=$1 dir="$data/n$1" stamp
  stamp="seed=$seed workloads=$workloads gen=$(cksum <"$repo/bench/gen.cc")"
  if [ -f "$dir/stamp" ] && [ "$(cat "$dir/stamp")" = "$stamp" ]; then
    return
  fi
  log "generating the workloads at $n rows in $dir"
  rm -rf "$dir"
  mkdir -p "$dir"
  "$gen" --rows "$n" --seed "$seed" --out "$dir" --workloads "${workloads// /,}" </dev/null ||
    die "the generator failed"
  echo "$stamp" >"$dir/stamp"
}

# --- Measuring ---------------------------------------------------------------

# run_timed STDOUT_FILE COMMAND...: runs COMMAND with no standard input and
# its standard output in STDOUT_FILE; sets last_us (wall time, microseconds)
# and last_kib (peak resident memory of its largest process, KiB), both
# measured by bench-timer (fork to reaping; wait4's ru_maxrss). A failure or
# a timeout ends the benchmark.
run_timed() {
  local out=$1 status=0
  shift
  "$timer" "$tmp/time" "$timeout_s" "$@" </dev/null >"$out" 2>"$tmp/stderr" || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$tmp/stderr" >&2
    [ "$status" -ne 124 ] || die "timed out after $timeout_s s: $*"
    die "failed with status $status: $*"
  fi
  read -r last_us last_kib <"$tmp/time"
}

# median VALUES...: the median, as an integer.
median() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 }
    END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%d\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

secs() { awk -v us="$1" 'BEGIN { s = us / 1e6; printf(s < 1 ? "%.3f s" : "%.2f s", s) }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f MiB", k / 1024 }'; }
size() {
  awk -v b="$1" 'BEGIN { if (b < 1e6) printf "%.0f kB", b / 1e3; else printf "%.0f MB", b / 1e6 }'
}

# --- Workloads ---------------------------------------------------------------

declare -A relations=([w1]="R S" [w2]="A B C D" [w3]="R S" [w4]="R S")
declare -A header=(
  [w1]="result(k int,a char(8),b int,c char(8))"
  [w2]="result(k1 int,a char(8),k2 int,k3 int,d char(8))"
  [w3]="result(x int,p char(8),y int,q char(8))"
  [w4]="result(k int,a char(8),b int,c char(8))"
)
declare -A select=(
  [w1]="SELECT * FROM R NATURAL JOIN S;"
  [w2]="SELECT * FROM A NATURAL JOIN B NATURAL JOIN C NATURAL JOIN D;"
  [w3]="SELECT * FROM R CROSS JOIN S;"
  [w4]="SELECT * FROM R NATURAL JOIN S;"
)

# write_scripts W DIR: the sqlite3 and coreutils scripts of workload W, whose
# data are in DIR, writing into DIR/out. Both give the columns in reljoin's
# order: the left relation's, then the right one's without the shared one.
# shellcheck disable=SC2016  # the coreutils script expands its own variables
write_scripts() {
  local w=$1 dir=$2 od=$2/out rel
  {
    echo "PRAGMA temp_store=memory;"
    for rel in ${relations[$w]}; do echo ".import --csv \"$dir/$rel.csv\" $rel"; done
    echo ".mode list"
    echo ".separator ,"
    echo ".output \"$od/sqlite3.txt\""
    echo "${select[$w]}"
    echo ".output stdout"
  } >"$od/sqlite3.sql"

  [ "$w" != w3 ] || return 0
  {
    echo "set -euo pipefail"
    echo "export LC_ALL=C"
    printf 'cd %q\n' "$dir"
    printf 'fifos=%q\n' "$tmp/fifos"
    echo 'rm -rf "$fifos" && mkdir "$fifos"'
    echo 'pids=()'
    for rel in ${relations[$w]}; do
      echo "mkfifo \"\$fifos/$rel\""
      echo "sort -t, -k1,1 $rel.rows >\"\$fifos/$rel\" & pids+=(\$!)"
    done
    if [ "$w" = w2 ]; then
      # A(k1,a) B(k1,k2) C(k2,k3) D(k3,d): k2 is field 3 after the first
      # join, k3 field 4 after the second.
      echo 'join -t, "$fifos/A" "$fifos/B" | sort -t, -k3,3 |'
      echo '  join -t, -1 3 -2 1 -o 1.1,1.2,1.3,2.2 - "$fifos/C" | sort -t, -k4,4 |'
      echo '  join -t, -1 4 -2 1 -o 1.1,1.2,1.3,1.4,2.2 - "$fifos/D" >out/coreutils.txt'
    else
      echo 'join -t, "$fifos/R" "$fifos/S" >out/coreutils.txt'
    fi
    echo 'for pid in "${pids[@]}"; do wait "$pid"; done'
  } >"$od/coreutils.sh"
}

# tools_of W: the tools run on workload W (coreutils join cannot form a
# product). reljoin1 is reljoin with RELJOIN_THREADS=1; duckdb2 and duckdb1
# are DuckDB with 2 threads and with 1.
tools_of() {
  local tools="reljoin reljoin1" tool
  for tool in $peers_selected; do
    [ "$1" = w3 ] && [ "$tool" = coreutils ] && continue
    tools+=" $tool"
  done
  echo "$tools"
}

# run_node W DIR TOOL SCRIPT ARGS...: one timed run of bench/node/SCRIPT on
# the CSV files of workload W, writing DIR/out/TOOL.txt; records the time
# that the script measured inside (its "time_us N" line) as well.
declare -A q_samples
run_node() {
  local w=$1 dir=$2 tool=$3 script=$4 od=$2/out rel csvs=() label='' us=''
  shift 4
  for rel in ${relations[$w]}; do csvs+=("$dir/$rel.csv"); done
  rm -f "$od/$tool.txt"
  run_timed "$od/$tool.console" node "$peers/$script" "$@" "$od/$tool.txt" "${csvs[@]}"
  read -r label us <"$od/$tool.console" || true
  if [ "$label" != time_us ] || ! [[ "$us" =~ ^[0-9]+$ ]]; then
    die "bench/node/$script printed no 'time_us N' line on $w"
  fi
  q_samples[$w.$tool]+="$us "
}

# free_output_sized OUT: makes a file as large as reljoin's output and
# removes it, untimed. Every tool's output is removed before its run, and on
# these machines the file cache of a new output takes the memory that such a
# removal has just freed much faster than fresh memory (the first touch of a
# page is slow): with --replace, each run of reljoin, new file or written
# over, starts right after one, so that neither has memory the other lacks.
free_output_sized() {
  cp "$1/reljoinr.txt" "$1/ballast.txt"
  rm -f "$1/ballast.txt"
}

# run_tool W DIR TOOL: one timed run; records the sample.
declare -A t_samples m_samples
run_tool() {
  local w=$1 dir=$2 tool=$3 od=$2/out
  case "$tool" in
    reljoin)
      rm -f "$od/reljoin.txt"
      [ "$replace" -eq 0 ] || free_output_sized "$od"
      run_timed "$od/reljoin.console" "$reljoin" "$dir/input.txt" "$od/reljoin.txt"
      ;;
    reljoin1)
      rm -f "$od/reljoin1.txt"
      [ "$replace" -eq 0 ] || free_output_sized "$od"
      # An assignment before a function call is exported to what it runs.
      RELJOIN_THREADS=1 run_timed "$od/reljoin1.console" "$reljoin" "$dir/input.txt" \
        "$od/reljoin1.txt"
      ;;
    # Writing over the output of the run before (run_workloads makes the
    # first one), right after the same run into a new file.
    reljoinr)
      free_output_sized "$od"
      run_timed "$od/reljoinr.console" "$reljoin" "$dir/input.txt" "$od/reljoinr.txt"
      ;;
    reljoin1r)
      free_output_sized "$od"
      RELJOIN_THREADS=1 run_timed "$od/reljoin1r.console" "$reljoin" "$dir/input.txt" \
        "$od/reljoin1r.txt"
      ;;
    duckdb2) run_node "$w" "$dir" duckdb2 duckdb.js 2 ;;
    duckdb1) run_node "$w" "$dir" duckdb1 duckdb.js 1 ;;
    polars) run_node "$w" "$dir" polars polars.js ;;
    sqlite3)
      rm -f "$od/sqlite3.txt"
      run_timed "$od/sqlite3.console" sqlite3 -bail :memory: ".read \"$od/sqlite3.sql\""
      ;;
    coreutils)
      rm -f "$od/coreutils.txt"
      run_timed "$od/coreutils.console" bash "$od/coreutils.sh"
      ;;
    cat)
      rm -f "$od/cat.txt"
      run_timed "$od/cat.txt" cat "$od/reljoin.txt"
      rm -f "$od/cat.txt"
      ;;
  esac
  t_samples[$w.$tool]+="$last_us "
  m_samples[$w.$tool]+="$last_kib "
  if [ "$replace" -eq 1 ] && { [ "$tool" = reljoin ] || [ "$tool" = reljoin1 ]; }; then
    run_tool "$w" "$dir" "${tool}r"
  fi
}

# check W DIR: the sorted result rows of every tool must be the same; sets
# rows_of[W] and check_of[W].
declare -A rows_of check_of insize_of outsize_of private_of
failed=0
check() {
  local w=$1 od=$2/out tool got
  got=$(grep -m 1 '^result(' "$od/reljoin.txt" || true)
  if [ "$got" != "${header[$w]}" ]; then
    log "$w: reljoin's header line is '$got', not '${header[$w]}'"
    check_of[$w]="FAILED (header line)"
    failed=1
    return
  fi
  awk 'f { print } !f && /^result\(/ { f = 1 }' "$od/reljoin.txt" |
    sort --parallel=2 -S 20% -T "$od" >"$od/reljoin.sorted"
  rows_of[$w]=$(wc -l <"$od/reljoin.sorted")
  local differ=()
  # Every thread count must give the same bytes, transcript included, and
  # so must a run that writes over an earlier output.
  for tool in reljoin1 reljoinr reljoin1r; do
    if [ -f "$od/$tool.txt" ] && ! cmp -s "$od/reljoin.txt" "$od/$tool.txt"; then
      log "$w: the output file of $tool differs from that of reljoin with the default threads"
      differ+=("$tool")
    fi
  done
  for tool in duckdb2 duckdb1 polars sqlite3 coreutils; do
    [ -f "$od/$tool.txt" ] || continue
    sort --parallel=2 -S 20% -T "$od" "$od/$tool.txt" >"$od/$tool.sorted"
    if ! cmp -s "$od/reljoin.sorted" "$od/$tool.sorted"; then
      log "$w: $tool gives $(wc -l <"$od/$tool.sorted") rows, reljoin ${rows_of[$w]};" \
        "the bags of rows differ"
      differ+=("$tool")
    fi
    rm -f "$od/$tool.sorted"
  done
  if [ ${#differ[@]} -gt 0 ]; then
    check_of[$w]="FAILED (${differ[*]} differ from reljoin)"
    failed=1
  elif [ "${rows_of[$w]}" -eq 0 ]; then
    check_of[$w]="FAILED (no rows)"
    failed=1
  else
    check_of[$w]="same"
  fi
  rm -f "$od/reljoin.sorted"
}

run_workloads() {
  local n=$1 w dir r tool
  for w in $workloads; do
    dir="$data/n$n/$w"
    mkdir -p "$dir/out"
    rm -f "$dir"/out/*.txt
    write_scripts "$w" "$dir"
    log "$w at $n rows: $(tools_of "$w"), $runs run(s) each"
    if [ "$replace" -eq 1 ]; then
      # The output that the first timed run writes over.
      "$reljoin" "$dir/input.txt" "$dir/out/reljoinr.txt" </dev/null >/dev/null
      cp "$dir/out/reljoinr.txt" "$dir/out/reljoin1r.txt"
    fi
    local order k
    read -r -a order <<<"$(tools_of "$w")"
    for ((r = 1; r <= runs; r++)); do
      # Each round starts with the next tool, so that none always runs
      # right after the same other (whose writes the disk may still take).
      for ((k = 0; k < ${#order[@]}; k++)); do
        run_tool "$w" "$dir" "${order[(k + r - 1) % ${#order[@]}]}"
      done
    done
    # One more run, untimed, for the memory of reljoin's own (its peak
    # counts the pages of the mapped input, which the file cache holds).
    private_of[$w]=$(RELJOIN_STATS=1 "$reljoin" "$dir/input.txt" "$dir/out/reljoin-stats.txt" \
      </dev/null 2>&1 >/dev/null | sed -n 's/.*, private peak \([0-9]*\) MiB,.*/\1/p')
    rm -f "$dir/out/reljoin-stats.txt"
    insize_of[$w]=$(stat -c %s "$dir/input.txt")
    outsize_of[$w]=$(stat -c %s "$dir/out/reljoin.txt")
    check "$w" "$dir"
  done
}

# Main runs, then reljoin alone at N/10 rows for the growth ratio.
gen_data "$rows"
load_start=$(cut -d' ' -f1 /proc/loadavg)
log "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
run_workloads "$rows"
declare -A small_us
if [ "$scale" -eq 1 ]; then
  small=$((rows / 10))
  gen_data "$small"
  for w in $workloads; do
    dir="$data/n$small/$w"
    mkdir -p "$dir/out"
    log "$w at $small rows: reljoin, $runs run(s)"
    samples=()
    for ((r = 1; r <= runs; r++)); do
      rm -f "$dir/out/reljoin.txt"
      run_timed "$dir/out/reljoin.console" "$reljoin" "$dir/input.txt" "$dir/out/reljoin.txt"
      samples+=("$last_us")
    done
    small_us[$w]=$(median "${samples[@]}")
  done
fi

load_end=$(cut -d' ' -f1 /proc/loadavg)
log "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
# Figures are fit to publish only from an otherwise idle machine: a load
# above 1.0 before the runs, or at the end above what the benchmark's own
# tools make (one busy thread per core at most), means other work shared the
# processors.
fit=1
if awk -v s="$load_start" -v e="$load_end" -v c="$(nproc)" 'BEGIN { exit !(s > 1.0 || e > c) }'; then
  fit=0
fi

# --- Report ------------------------------------------------------------------

declare -A med_us med_kib med_q_us
for key in "${!t_samples[@]}"; do
  # shellcheck disable=SC2086
  med_us[$key]=$(median ${t_samples[$key]})
  # shellcheck disable=SC2086
  med_kib[$key]=$(median ${m_samples[$key]})
done
for key in "${!q_samples[@]}"; do
  # shellcheck disable=SC2086
  med_q_us[$key]=$(median ${q_samples[$key]})
done

# ratio A B: A / B with one decimal.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
# mark VALUE OP LIMIT: " met" when VALUE OP LIMIT holds, " **missed**" when not;
# nothing below the size that the targets are set for, where start-up
# dominates the times and a verdict would mean nothing.
mark() {
  [ "$rows" -ge 1000000 ] || return 0
  awk -v v="$1" -v op="$2" -v l="$3" 'BEGIN {
    ok = (op == ">=") ? v >= l : v <= l
    printf(ok ? " met" : " **missed**") }'
}
# ratio_cell W A B LIMITS: the cell "A / B" as a ratio, marked against the
# limit of W from LIMIT ("w1=1.5 w3=5", at least; "w1=<1.1", at most);
# unmarked where W has no limit.
ratio_cell() {
  local w=$1 a=$2 b=$3 limits=$4 r l exact
  if [ -z "$a" ] || [ -z "$b" ]; then
    echo "-"
    return
  fi
  r=$(ratio "$a" "$b")
  # The verdict is on the ratio itself, not on its one decimal.
  exact=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / b }')
  for l in $limits; do
    if [ "${l%%=*}" = "$w" ]; then
      l=${l#*=}
      # A limit "<L" is a most, any other a least.
      if [ "${l#<}" != "$l" ]; then
        echo "${r}x$(mark "$exact" "<=" "${l#<}")"
      else
        echo "${r}x$(mark "$exact" ">=" "$l")"
      fi
      return
    fi
  done
  echo "${r}x"
}

# median_of KIND:TOOL W: the median of TOOL on W, KIND "wall" for its wall
# time, "query" for the time it measured inside; empty when it did not run.
median_of() {
  local key=$2.${1#*:}
  if [ "${1%%:*}" = query ]; then echo "${med_q_us[$key]:-}"; else echo "${med_us[$key]:-}"; fi
}
# ratio_row LABEL A B LIMITS: the table row LABEL with A / B on every
# workload (A and B as for median_of), marked against LIMITS as ratio_cell does.
ratio_row() {
  local line="| $1 |" w
  for w in $workloads; do
    line+=" $(ratio_cell "$w" "$(median_of "$2" "$w")" "$(median_of "$3" "$w")" "$4") |"
  done
  echo "$line"
}

# count N: N with thousands separators.
count() { sed -E ':a; s/^([0-9]+)([0-9]{3})/\1,\2/; ta' <<<"$1"; }

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
report() {
  local w tool row line r
  echo "### reljoin benchmark: $(count "$rows") rows per relation, median of $runs run(s)"
  echo
  echo "Machine: $(nproc) cores (${cpu:-unknown CPU}), $(uname -sr), $(date -u +%Y-%m-%d);" \
    "$(sqlite3 --version | cut -d' ' -f1 | sed 's/^/sqlite3 /'), $(sort --version | head -n 1)," \
    "Node.js $(node --version), @duckdb/node-api $duckdb_version, nodejs-polars $polars_version."
  echo "Load average (1 min) at the start: $load_start, at the end: $load_end."
  if [ "$fit" -eq 0 ]; then
    echo
    echo "**Not fit to publish:** the machine was not idle (load average above 1.0 at the start," \
      "or above $(nproc) at the end); other work shared the processors, so times and ratios are off."
  fi
  local command="bench/run.sh --rows $rows --runs $runs"
  [ "$workloads" = "w1 w2 w3 w4" ] || command+=" --workloads \"$workloads\""
  [ "$peers_selected" = "$all_peers" ] || command+=" --tools \"$peers_selected\""
  [ "$replace" -eq 0 ] || command+=" --replace"
  echo "Command: \`$command\`"
  echo
  line="| Tool: median wall time, peak memory |"
  row="|---|"
  for w in $workloads; do
    line+=" ${w^^} |"
    row+="---|"
  done
  echo "$line"
  echo "$row"
  for tool in reljoin reljoinr reljoin1 reljoin1r duckdb2 duckdb1 polars sqlite3 coreutils cat; do
    [ "$replace" -eq 1 ] || [ "${tool%r}" = "$tool" ] || continue
    case "$tool" in
      reljoin) line="| reljoin, default threads |" ;;
      reljoinr) line="| reljoin, default threads, writing over its last output |" ;;
      reljoin1) line="| reljoin, \`RELJOIN_THREADS=1\` |" ;;
      reljoin1r) line="| reljoin, \`RELJOIN_THREADS=1\`, writing over its last output |" ;;
      duckdb2) line="| DuckDB, 2 threads: query alone (whole process), peak memory |" ;;
      duckdb1) line="| DuckDB, 1 thread: query alone (whole process), peak memory |" ;;
      polars) line="| Polars: read + join + write (whole process), peak memory |" ;;
      sqlite3) line="| sqlite3 in memory (\`.import\` CSV, NATURAL/CROSS JOIN to a file) |" ;;
      coreutils) line="| coreutils \`sort\` + \`join\` (LC_ALL=C) |" ;;
      cat) line="| \`cat\` of a file as large as reljoin's output (the I/O floor) |" ;;
    esac
    for w in $workloads; do
      if [ -z "${med_us[$w.$tool]:-}" ]; then
        line+=" - |"
      elif [ "$tool" = cat ]; then
        line+=" $(secs "${med_us[$w.$tool]}") |"
      elif [ -n "${med_q_us[$w.$tool]:-}" ]; then
        line+=" $(secs "${med_q_us[$w.$tool]}") ($(secs "${med_us[$w.$tool]}")),"
        line+=" $(mib "${med_kib[$w.$tool]}") |"
      else
        line+=" $(secs "${med_us[$w.$tool]}"), $(mib "${med_kib[$w.$tool]}") |"
      fi
    done
    echo "$line"
  done
  line="| input / reljoin output (with the transcript) |"
  for w in $workloads; do line+=" $(size "${insize_of[$w]}") / $(size "${outsize_of[$w]}") |"; done
  echo "$line"
  line="| result rows; same bag of rows from every tool |"
  for w in $workloads; do line+=" $(count "${rows_of[$w]:-0}"); ${check_of[$w]:-?} |"; done
  echo "$line"
  echo

  line="| Ratio (target) |"
  row="|---|"
  for w in $workloads; do
    line+=" ${w^^} |"
    row+="---|"
  done
  echo "$line"
  echo "$row"
  ratio_row "DuckDB 2 threads, query alone / reljoin (at least 2 on W1, W2, 10 on W3, 2.5 on W4)" \
    query:duckdb2 wall:reljoin "w1=2 w2=2 w3=10 w4=2.5"
  ratio_row "DuckDB 1 thread, query alone / reljoin with \`RELJOIN_THREADS=1\` (at least 1.8 on \
W1, W2, 3 on W4)" query:duckdb1 wall:reljoin1 "w1=1.8 w2=1.8 w4=3"
  ratio_row "reljoin with \`RELJOIN_THREADS=1\` / with default threads (at least 1.7 on W1, W2, \
W4)" wall:reljoin1 wall:reljoin "w1=1.7 w2=1.7 w4=1.7"
  if [ "$replace" -eq 1 ]; then
    ratio_row "DuckDB 2 threads, query alone / reljoin writing over its last output (at least 2 \
on W1, W2, 10 on W3, 2.5 on W4)" query:duckdb2 wall:reljoinr "w1=2 w2=2 w3=10 w4=2.5"
    ratio_row "reljoin writing over its last output / writing a new file, default threads (at \
most 1.1)" wall:reljoinr wall:reljoin "w1=<1.1 w2=<1.1 w3=<1.1 w4=<1.1"
    ratio_row "the same with \`RELJOIN_THREADS=1\`" wall:reljoin1r wall:reljoin1 \
      "w1=<1.1 w2=<1.1 w3=<1.1 w4=<1.1"
  fi
  ratio_row "DuckDB 2 threads, whole process / reljoin" wall:duckdb2 wall:reljoin ""
  ratio_row "Polars read + join + write / reljoin" query:polars wall:reljoin ""
  ratio_row "sqlite3 time / reljoin time (at least 10 on W1, W2, W4)" wall:sqlite3 wall:reljoin \
    "w1=10 w2=10 w4=10"
  ratio_row "sort+join time / reljoin time (at least 2.4 on W1, W2, W4)" wall:coreutils \
    wall:reljoin "w1=2.4 w2=2.4 w4=2.4"
  line="| reljoin time / cat time (at most 13 on W1, 1.5 on W3, 4 on W4) |"
  for w in $workloads; do
    if [ -z "${med_us[$w.cat]:-}" ]; then
      line+=" - |"
      continue
    fi
    r=$(ratio "${med_us[$w.reljoin]}" "${med_us[$w.cat]}")x
    case "$w" in
      w1) r+=$(mark "${r%x}" "<=" 13) ;;
      w3) r+=$(mark "${r%x}" "<=" 1.5) ;;
      w4) r+=$(mark "${r%x}" "<=" 4) ;;
    esac
    line+=" $r |"
  done
  echo "$line"
  if [ "$rows" -ge 10000000 ]; then
    # At this size the input is what memory is measured against.
    line="| reljoin peak memory, default threads, / input size (at most 1.5 on W1, 1.8 on W2) |"
    for w in $workloads; do
      r=$(awk -v k="${med_kib[$w.reljoin]}" -v b="${insize_of[$w]}" \
        'BEGIN { printf "%.2f", k * 1024 / b }')
      line+=" $(mib "${med_kib[$w.reljoin]}") / $(size "${insize_of[$w]}") = ${r}x"
      case "$w" in
        w1) line+=$(mark "$r" "<=" 1.5) ;;
        w2) line+=$(mark "$r" "<=" 1.8) ;;
      esac
      line+=" |"
    done
  else
    line="| reljoin peak memory, default threads (at most 100 MiB on W1, W4, 200 MiB on W2) |"
    for w in $workloads; do
      r=$(mib "${med_kib[$w.reljoin]}")
      case "$w" in
        w1 | w4) r+=$(mark "${med_kib[$w.reljoin]}" "<=" $((100 * 1024))) ;;
        w2) r+=$(mark "${med_kib[$w.reljoin]}" "<=" $((200 * 1024))) ;;
      esac
      line+=" $r |"
    done
  fi
  echo "$line"
  line="| reljoin private peak memory, default threads (\`RELJOIN_STATS\`), / input size"
  line+=" (at most 0.35 on W1 from 10,000,000 rows) |"
  for w in $workloads; do
    r=$(awk -v m="${private_of[$w]:-0}" -v b="${insize_of[$w]}" \
      'BEGIN { printf "%.2f", m * 1048576 / b }')
    line+=" ${private_of[$w]:-?} MiB / $(size "${insize_of[$w]}") = ${r}x"
    [ "$w" != w1 ] || [ "$rows" -lt 10000000 ] || line+=$(mark "$r" "<=" 0.35)
    line+=" |"
  done
  echo "$line"
  if [ "$scale" -eq 1 ]; then
    line="| reljoin time at $(count "$rows") rows / at $(count "$small") rows (at most 12) |"
    for w in $workloads; do
      r=$(ratio "${med_us[$w.reljoin]}" "${small_us[$w]}")
      line+=" ${r}x$(mark "$r" "<=" 12) |"
    done
    echo "$line"
  fi
  echo
  echo "reljoin's time is its whole process. DuckDB's first figure is the one statement that"
  echo "reads the CSV files, joins and writes the result, timed inside its Node.js process (no"
  echo "process start, module load or database opening); Polars' is its reads, joins and write,"
  echo "timed the same way; the figure in brackets is the whole process. Peak memory is the"
  echo "largest resident set of one process (wait4's ru_maxrss); for sort+join, whose sorts and"
  echo "joins run at the same time, it is the largest of them."
}

# times: the figure of each tool on each workload that the table gives
# first, in seconds, as bench/chart.sh reads it.
times() {
  local w tool us
  local -A label=([reljoin]="reljoin" [reljoin1]="reljoin, RELJOIN_THREADS=1"
    [duckdb2]="DuckDB, 2 threads (query)" [duckdb1]="DuckDB, 1 thread (query)"
    [polars]="Polars (read, join, write)" [sqlite3]="sqlite3" [coreutils]="sort + join"
    [cat]="cat (the I/O floor)")
  local tools="reljoin reljoin1 duckdb2 duckdb1 polars sqlite3 coreutils cat"
  printf 'workload'
  for tool in $tools; do printf '\t%s' "${label[$tool]}"; done
  echo
  for w in $workloads; do
    printf '%s' "${w^^}"
    for tool in $tools; do
      us=${med_q_us[$w.$tool]:-${med_us[$w.$tool]:-}}
      if [ -z "$us" ]; then printf '\t-'; else printf '\t%s' "$(awk -v us="$us" 'BEGIN { printf "%.6f", us / 1e6 }')"; fi
    done
    echo
  done
}

report | tee "$data/n$rows/report.md"
times >"$data/n$rows/times.tsv"
if [ -n "$chart" ]; then
  "$repo/bench/chart.sh" "$data/n$rows/times.tsv" "$chart" \
    "reljoin benchmark: $(count "$rows") rows per relation, median of $runs run(s)" ||
    die "the chart could not be drawn"
  log "chart: $chart"
fi
if [ "$failed" -ne 0 ]; then
  die "the tools do not give the same result rows (see above)"
fi
