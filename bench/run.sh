#!/usr/bin/env bash
# Benchmark of reljoin (with its default threads and with one, on its own
# input file and with --from-csv on the peers' CSV files) against the
# tools of bench/tools.tsv: DuckDB and Polars (from npm, pinned in
# bench/node/), sqlite3 (in memory) and coreutils sort+join, on the
# workloads that bench/gen.cc makes and describes (W1..W4); prints a
# Markdown table of median wall time and peak memory, the ratios with the
# targets of bench/targets.tsv, and a check that every tool gives the same
# bag of result rows. Exits non-zero when a tool is missing or fails, or the
# results differ. Installs nothing (bench/setup.sh does) and never reads
# standard input. See bench/README.md.
set -euo pipefail
export LC_ALL=C
# reljoin's "default threads" runs must see no thread count from the caller.
unset RELJOIN_THREADS

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
peers="$repo/bench/node"
rows=1000000
runs=5
seed=1
data="$repo/bench/data"
build="$repo/build-release"
timeout_s=1800
scale=1
default_workloads="w1 w2 w3 w4"
workloads=$default_workloads
chart=""
replace=0
cores=""
pin=()

die() {
  echo "bench: $*" >&2
  exit 1
}
log() { echo "bench: $*" >&2; }

# --- The tools ---------------------------------------------------------------

# load_tools: reads bench/tools.tsv (its header says what each field means)
# into tool_names, in its order, and tool_FIELD[TOOL] for each other field;
# all_peers is the tools that --tools chooses from: those of kind "peer"
# and "mode".
tool_names=()
all_peers=""
declare -A tool_kind tool_check tool_install tool_run tool_result tool_cell tool_label tool_chart
load_tools() {
  local name kind check install run result cell label chart
  while IFS=$'\t' read -r name kind check install run result cell label chart; do
    case "$name" in '' | '#'*) continue ;; esac
    [ -n "$chart" ] || die "bench/tools.tsv: the line of '$name' lacks fields"
    tool_names+=("$name")
    tool_kind[$name]=$kind
    tool_check[$name]=$check
    tool_install[$name]=$install
    tool_run[$name]=$run
    tool_result[$name]=$result
    tool_cell[$name]=$cell
    tool_label[$name]=$label
    tool_chart[$name]=$chart
    case "$kind" in peer | mode) all_peers+="${all_peers:+ }$name" ;; esac
  done <"$repo/bench/tools.tsv"
}

# tools_of_kind KIND: the tools of KIND, in the table's order.
tools_of_kind() {
  local tool list=""
  for tool in "${tool_names[@]}"; do
    [ "${tool_kind[$tool]}" != "$1" ] || list+="${list:+ }$tool"
  done
  echo "$list"
}

# tools_over: the tools that write over another's last output.
tools_over() {
  local tool
  for tool in "${tool_names[@]}"; do
    [ "${tool_kind[$tool]#over:}" = "${tool_kind[$tool]}" ] || echo "$tool"
  done
}

# over_of TOOL: the tool that writes over TOOL's last output, if any.
over_of() {
  local tool
  for tool in "${tool_names[@]}"; do
    [ "${tool_kind[$tool]}" != "over:$1" ] || echo "$tool"
  done
}

# install_hint TOOL: what bench/setup.sh installs for TOOL, in words.
install_hint() {
  local item words=()
  for item in ${tool_install[$1]}; do
    case "$item" in
      apt:*)
        item=${item#apt:}
        words+=("the Debian packages ${item//,/, }")
        ;;
      npm:*) words+=("npm ci in ${item#npm:}") ;;
    esac
  done
  local IFS=';' all
  all=${words[*]:-nothing}
  echo "${all//;/ and }"
}

# have_commands CMD...: whether every CMD is on PATH; says which is not.
have_commands() {
  local cmd
  for cmd in "$@"; do
    command -v "$cmd" >/dev/null || {
      echo "$cmd is not on PATH"
      return 1
    }
  done
}

# have_node_modules MODULE: whether MODULE loads from bench/node/node_modules,
# installed there by bench/setup.sh from the lock file as it is now.
have_node_modules() {
  have_commands node || return 1
  if [ ! -f "$peers/node_modules/.bench-stamp" ] ||
    [ "$(cat "$peers/node_modules/.bench-stamp")" != "$(cksum <"$peers/package-lock.json")" ]; then
    echo "bench/node/node_modules does not hold the versions of bench/node/package-lock.json"
    return 1
  fi
  (cd "$peers" && node -e "require('$1')") </dev/null >/dev/null 2>&1 || {
    echo "$1 does not load from bench/node/node_modules (remove it to install again)"
    return 1
  }
}

# check_tools: every tool that this run needs is there, or the benchmark
# ends saying what is missing and how to install it.
check_tools() {
  local tool why spec
  local -A checked
  for tool in $(tools_of_kind reljoin) $(tools_of_kind floor) $peers_selected; do
    spec=${tool_check[$tool]}
    [ -z "${checked[$spec]:-}" ] || continue
    checked[$spec]=1
    # shellcheck disable=SC2086  # the check is a function and its arguments
    why=$(${spec}) && continue
    if [ "${tool_kind[$tool]}" = peer ]; then
      die "$tool cannot run: $why; bench/setup.sh installs it ($(install_hint "$tool")), or" \
        "leave it out with --tools"
    fi
    die "$tool cannot be built: $why; bench/setup.sh installs it ($(install_hint "$tool"))"
  done
  if [ -n "$cores" ] && ! command -v taskset >/dev/null; then
    die "--cores needs taskset, which is not on PATH (the Debian package util-linux)"
  fi
  if [ -n "$chart" ] && ! command -v gnuplot >/dev/null; then
    die "--chart needs gnuplot, which is not on PATH; bench/setup.sh installs it" \
      "(the Debian package gnuplot-nox)"
  fi
}

# --- Options -----------------------------------------------------------------

usage() {
  cat <<EOF
usage: bench/run.sh [--rows N] [--runs K] [--seed S] [--data DIR] [--build-dir DIR]
                    [--workloads "$default_workloads"] [--timeout SECONDS] [--no-scale]
                    [--tools "$all_peers"]
                    [--chart FILE.svg] [--replace] [--cores N]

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
  --cores N       run every tool on the first N cores alone (taskset), as on
                  a machine of N cores: "every core" then means these N
EOF
}

# parse_options ARGS...: sets the settings above from the command line.
parse_options() {
  peers_selected=$all_peers
  while [ $# -gt 0 ]; do
    case "$1" in
      --rows | --runs | --seed | --data | --build-dir | --workloads | --timeout | --tools | --chart | --cores)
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
          --cores) cores=$2 ;;
        esac
        shift 2
        ;;
      --no-scale) scale=0; shift ;;
      --replace) replace=1; shift ;;
      -h | --help) usage; exit 0 ;;
      *) usage >&2; exit 1 ;;
    esac
  done
}

# check_options: the numbers are numbers and the tools known; the
# workloads are checked against bench-gen's list once it is built.
check_options() {
  local n tool
  for n in "$rows" "$runs" "$seed" "$timeout_s"; do
    [[ "$n" =~ ^[0-9]+$ ]] || die "not a number: '$n'"
  done
  [ "$rows" -ge 10 ] || die "--rows must be at least 10"
  [ "$runs" -ge 1 ] || die "--runs must be at least 1"
  if [ -n "$cores" ]; then
    [[ "$cores" =~ ^[1-9][0-9]*$ ]] || die "--cores needs a number of at least 1, not '$cores'"
    [ "$cores" -le "$(nproc)" ] || die "--cores $cores: this machine has $(nproc) cores"
    pin=(taskset -c "0-$((cores - 1))")
  fi
  for tool in $peers_selected; do
    case " $all_peers " in *" $tool "*) ;; *) die "unknown tool '$tool' (tools: $all_peers)" ;; esac
  done
  [ "$rows" -ge 100 ] || scale=0
}

# --- Building ----------------------------------------------------------------

# build_programs: bench-gen, bench-timer and bench-floor from bench/, then reljoin's
# Release build in $build.
build_programs() {
  local tool
  gen="$build/bench-gen"
  timer="$build/bench-timer"
  floor="$build/bench-floor"
  for tool in gen timer floor; do
    g++ -std=c++17 -O2 -Wall -Wextra -Werror -o "$build/bench-$tool" "$repo/bench/$tool.cc" \
      </dev/null ||
      die "bench/$tool.cc does not build"
  done
  log "building reljoin (Release) in $build"
  if ! { cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
    cmake --build "$build" --target reljoin -j2; } </dev/null >"$build/bench-build.log" 2>&1; then
    cat "$build/bench-build.log" >&2
    die "the build failed"
  fi
  reljoin="$build/reljoin"
}

# --- Workloads and data ------------------------------------------------------

# The schema of the workloads, and the scripts of sqlite3 and coreutils.
# shellcheck source=workloads.sh
source "$repo/bench/workloads.sh"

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
# its standard output in STDOUT_FILE, on the cores of --cores (pin); sets last_us (wall time, microseconds)
# and last_kib (peak resident memory of its largest process, KiB), both
# measured by bench-timer (fork to reaping; wait4's ru_maxrss). A failure or
# a timeout ends the benchmark.
run_timed() {
  local out=$1 status=0
  shift
  "$timer" "$tmp/time" "$timeout_s" "${pin[@]}" "$@" </dev/null >"$out" 2>"$tmp/stderr" ||
    status=$?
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

# --- Running the tools -------------------------------------------------------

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

# The run functions of bench/tools.tsv: run_WORD W DIR TOOL ARGS... makes
# one timed run of TOOL on workload W, whose data are in DIR, its result in
# DIR/out/TOOL.txt. can_WORD W, where there is one, tells whether the tool
# can compute W at all.

# run_reljoin W DIR TOOL new|over [THREADS]: reljoin writing a new file
# (after removing its last output) or over its last output (run_workloads
# makes the first one, and each run of the new file comes right before);
# with RELJOIN_THREADS=THREADS where given.
run_reljoin() {
  local dir=$2 tool=$3 mode=$4 threads=${5:-} od=$2/out
  if [ "$mode" = new ]; then
    rm -f "$od/$tool.txt"
    [ "$replace" -eq 0 ] || free_output_sized "$od"
  else
    free_output_sized "$od"
  fi
  if [ -n "$threads" ]; then
    # An assignment before a function call is exported to what it runs.
    RELJOIN_THREADS=$threads run_timed "$od/$tool.console" "$reljoin" "$dir/input.txt" \
      "$od/$tool.txt"
  else
    run_timed "$od/$tool.console" "$reljoin" "$dir/input.txt" "$od/$tool.txt"
  fi
}

# csv_files W DIR plain|quoted: the paths of W's CSV files in query order,
# one per line: those that the peers read, or the same with every field
# quoted (quote_csv_files makes them).
csv_files() {
  local rel sub=""
  [ "$3" = plain ] || sub=quoted/
  for rel in ${relations[$1]}; do echo "$2/$sub$rel.csv"; done
}

# run_csv W DIR TOOL plain|quoted [THREADS]: reljoin --from-csv on W's CSV
# files, writing the result as CSV (a header line, then the rows); with
# RELJOIN_THREADS=THREADS where given.
run_csv() {
  local dir=$2 tool=$3 threads=${5:-} od=$2/out csvs=()
  mapfile -t csvs < <(csv_files "$1" "$dir" "$4")
  rm -f "$od/$tool.txt"
  if [ -n "$threads" ]; then
    RELJOIN_THREADS=$threads run_timed "$od/$tool.console" "$reljoin" --from-csv "${csvs[@]}" \
      "$od/$tool.txt"
  else
    run_timed "$od/$tool.console" "$reljoin" --from-csv "${csvs[@]}" "$od/$tool.txt"
  fi
}

# quote_csv_files W DIR: W's CSV files with every field in double quotes,
# the header's too (a double quote in a value would be doubled; none holds
# one), in DIR/quoted/ under the same names, so that the relations keep
# theirs; made, untimed, where missing or older than the plain file.
quote_csv_files() {
  local rel plain quoted
  mkdir -p "$2/quoted"
  for rel in ${relations[$1]}; do
    plain=$2/$rel.csv
    quoted=$2/quoted/$rel.csv
    [ ! "$quoted" -nt "$plain" ] || continue
    log "$1: quoting every field of $rel.csv into quoted/$rel.csv"
    awk 'BEGIN { FS = OFS = "," }
      { for (i = 1; i <= NF; i++) { gsub(/"/, "\"\"", $i); $i = "\"" $i "\"" } print }' \
      "$plain" >"$quoted.part"
    mv "$quoted.part" "$quoted"
  done
}

# run_node W DIR TOOL SCRIPT ARGS...: bench/node/SCRIPT on the CSV files of
# workload W; records the time that the script measured inside (its
# "time_us N" line) as well.
declare -A q_samples
run_node() {
  local w=$1 dir=$2 tool=$3 script=$4 od=$2/out rel csvs=() args=()
  shift 4
  for rel in ${relations[$w]}; do csvs+=("$dir/$rel.csv"); done
  for rel in "$@"; do args+=("$(cores_of "$rel")"); done
  rm -f "$od/$tool.txt"
  run_timed "$od/$tool.console" node "$peers/$script" "${args[@]}" "$od/$tool.txt" "${csvs[@]}"
  inner_time "$w" "$od/$tool.console" "$tool" "bench/node/$script"
}

# cores_of WORD: the number of cores that the tools run on when WORD is
# "cores", else WORD.
cores_of() {
  if [ "$1" = cores ]; then echo "${cores:-$(nproc)}"; else echo "$1"; fi
}

# inner_time W CONSOLE TOOL WHAT: records the time that TOOL measured
# inside, the "time_us N" line that begins its standard output.
inner_time() {
  local label='' us=''
  read -r label us <"$2" || true
  if [ "$label" != time_us ] || ! [[ "$us" =~ ^[0-9]+$ ]]; then
    die "$4 printed no 'time_us N' line on $1"
  fi
  q_samples[$1.$3]+="$us "
}

# run_floor W DIR TOOL THREADS: bench-floor doing the least of W's work (see
# bench/floor.cc) on THREADS threads ("cores": one per core): the probes
# and index sizes of W's joins and the size of reljoin's output, as
# measure_reljoin found them; records the floor it measured inside as well.
run_floor() {
  local w=$1 dir=$2 tool=$3 od=$2/out join args=()
  for join in ${joins_of[$w]}; do args+=(--probes "$join"); done
  rm -f "$od/$tool.txt"
  run_timed "$od/$tool.console" "$floor" --threads "$(cores_of "$4")" \
    --write "${outsize_of[$w]}" --out "$od/$tool.txt" "${args[@]}" "$dir/input.txt"
  rm -f "$od/$tool.txt"
  inner_time "$w" "$od/$tool.console" "$tool" bench-floor
}

# run_sqlite3 W DIR TOOL: the script that write_scripts made.
run_sqlite3() {
  local od=$2/out
  rm -f "$od/$3.txt"
  run_timed "$od/$3.console" sqlite3 -bail :memory: ".read \"$od/sqlite3.sql\""
}

# run_coreutils W DIR TOOL: the script that write_scripts made.
run_coreutils() {
  local od=$2/out
  rm -f "$od/$3.txt"
  run_timed "$od/$3.console" bash "$od/coreutils.sh"
}
can_coreutils() { join_pipeline "$1" >/dev/null; }

# run_cat W DIR TOOL: cat of reljoin's output, the floor of writing as much.
run_cat() {
  local od=$2/out
  rm -f "$od/$3.txt"
  run_timed "$od/$3.txt" cat "$od/reljoin.txt"
  rm -f "$od/$3.txt"
}

# tools_of W: the tools run on workload W: reljoin's own, the floors, then
# the peers chosen, in the order given, that can compute W.
tools_of() {
  local tools tool spec
  tools="$(tools_of_kind reljoin) $(tools_of_kind floor)"
  for tool in $peers_selected; do
    read -r -a spec <<<"${tool_run[$tool]}"
    if declare -F "can_${spec[0]}" >/dev/null && ! "can_${spec[0]}" "$1"; then continue; fi
    tools+=" $tool"
  done
  echo "$tools"
}

# run_tool W DIR TOOL: one timed run as bench/tools.tsv says; records the
# sample. With --replace, the run of the tool writing over TOOL's output
# follows.
declare -A t_samples m_samples
run_tool() {
  local w=$1 dir=$2 tool=$3 spec over
  read -r -a spec <<<"${tool_run[$tool]}"
  "run_${spec[0]}" "$w" "$dir" "$tool" "${spec[@]:1}"
  t_samples[$w.$tool]+="$last_us "
  m_samples[$w.$tool]+="$last_kib "
  [ "$replace" -eq 1 ] || return 0
  over=$(over_of "$tool")
  [ -z "$over" ] || run_tool "$w" "$dir" "$over"
}

# --- Checking ----------------------------------------------------------------

# differs_in_bytes W OD TOOL REF: whether the output files of TOOL and REF
# on W are both there and not the same bytes; says so.
differs_in_bytes() {
  if [ ! -f "$2/$3.txt" ] || [ ! -f "$2/$4.txt" ] || cmp -s "$2/$4.txt" "$2/$3.txt"; then
    return 1
  fi
  local ref=$4
  [ "$ref" != reljoin ] || ref="reljoin with the default threads"
  log "$1: the output file of $3 differs from that of $ref"
}

# differs_in_rows W OD TOOL [HEADER]: whether TOOL's result on W is there and
# not the same bag of rows as reljoin's, sorted in OD/reljoin.sorted; with
# HEADER, its first line must be HEADER and its rows are the lines after
# it. Says so.
differs_in_rows() {
  local w=$1 od=$2 tool=$3 status=1 first
  [ -f "$od/$tool.txt" ] || return 1
  if [ $# -ge 4 ]; then
    first=$(head -n 1 "$od/$tool.txt")
    if [ "$first" != "$4" ]; then
      log "$w: the header line of $tool is '$first', not '$4'"
      return 0
    fi
    tail -n +2 "$od/$tool.txt" | sort --parallel=2 -S 20% -T "$od" >"$od/$tool.sorted"
  else
    sort --parallel=2 -S 20% -T "$od" "$od/$tool.txt" >"$od/$tool.sorted"
  fi
  if ! cmp -s "$od/reljoin.sorted" "$od/$tool.sorted"; then
    log "$w: $tool gives $(wc -l <"$od/$tool.sorted") rows, reljoin ${rows_of[$w]};" \
      "the bags of rows differ"
    status=0
  fi
  rm -f "$od/$tool.sorted"
  return "$status"
}

# check W DIR: the sorted result rows of every tool must be the same; sets
# rows_of[W] and check_of[W].
declare -A rows_of check_of insize_of outsize_of private_of private_in_of
failed=0
check() {
  local w=$1 od=$2/out tool got want
  want=$(result_header "$w")
  got=$(grep -m 1 '^result(' "$od/reljoin.txt" || true)
  if [ "$got" != "$want" ]; then
    log "$w: reljoin's header line is '$got', not '$want'"
    check_of[$w]="FAILED (header line)"
    failed=1
    return
  fi
  awk 'f { print } !f && /^result\(/ { f = 1 }' "$od/reljoin.txt" |
    sort --parallel=2 -S 20% -T "$od" >"$od/reljoin.sorted"
  rows_of[$w]=$(wc -l <"$od/reljoin.sorted")
  # Every thread count must give the same bytes, transcript included, and
  # so must a run that writes over an earlier output; a tool that did not
  # run has no output file and is not checked.
  local differ=() item
  for tool in "${tool_names[@]}"; do
    for item in ${tool_result[$tool]//,/ }; do
      case "$item" in
        -) continue ;;
        bytes) differs_in_bytes "$w" "$od" "$tool" reljoin || continue ;;
        bytes:*) differs_in_bytes "$w" "$od" "$tool" "${item#bytes:}" || continue ;;
        bag) differs_in_rows "$w" "$od" "$tool" || continue ;;
        csv) differs_in_rows "$w" "$od" "$tool" "$(csv_header "$w")" || continue ;;
        *) die "bench/tools.tsv: unknown result check '$item' of $tool" ;;
      esac
      # One difference is enough to name the tool.
      differ+=("$tool")
      continue 2
    done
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

# --- The runs ----------------------------------------------------------------

# make_outputs_to_replace DIR: the output of reljoin on the workload in DIR
# under the name of each tool that writes over its last output.
make_outputs_to_replace() {
  local tool first=""
  for tool in $(tools_over); do
    if [ -z "$first" ]; then
      "$reljoin" "$1/input.txt" "$1/out/$tool.txt" </dev/null >/dev/null
      first=$tool
    else
      cp "$1/out/$first.txt" "$1/out/$tool.txt"
    fi
  done
}

# private_peak STATS: the private peak in MiB that RELJOIN_STATS's last
# line gives in STATS.
private_peak() { sed -n 's/.*, private peak \([0-9]*\) MiB,.*/\1/p' <<<"$1"; }

# measure_reljoin W DIR: one run of reljoin, untimed, before the timed ones:
# the memory of its own (its peak counts the pages of the mapped input,
# which the file cache holds) against the input's size, the size of its
# output, and the probes and index sizes of each join of W
# ("PROBES:KEYS"), which the floors take.
declare -A joins_of
measure_reljoin() {
  local od=$2/out stats
  stats=$(RELJOIN_STATS=1 "${pin[@]}" "$reljoin" "$2/input.txt" "$od/reljoin-stats.txt" \
    </dev/null 2>&1 >/dev/null)
  private_of[$1.reljoin]=$(private_peak "$stats")
  private_in_of[$1.reljoin]=$(stat -c %s "$2/input.txt")
  outsize_of[$1]=$(stat -c %s "$od/reljoin-stats.txt")
  joins_of[$1]=$(sed -n 's/^reljoin: stats: step [0-9]*: .* (\([0-9,]*\) [a-z]*) and .* (\([0-9,]*\) tuples), joined on .*/\1:\2/p' <<<"$stats" | tr -d , | tr '\n' ' ')
  rm -f "$od/reljoin-stats.txt"
}

# measure_csv W DIR: the same untimed run for reljoin --from-csv on W's CSV
# files as the peers read them: its memory of its own against their total
# size.
measure_csv() {
  local od=$2/out stats csvs=()
  mapfile -t csvs < <(csv_files "$1" "$2" plain)
  stats=$(RELJOIN_STATS=1 "${pin[@]}" "$reljoin" --from-csv "${csvs[@]}" "$od/csv-stats.txt" \
    </dev/null 2>&1 >/dev/null) || die "reljoin --from-csv failed on $1: $stats"
  private_of[$1.csv]=$(private_peak "$stats")
  private_in_of[$1.csv]=$(stat -c %s "${csvs[@]}" | awk '{ n += $1 } END { print n }')
  rm -f "$od/csv-stats.txt"
}

# run_workloads N: every tool on every workload at N rows, $runs times.
run_workloads() {
  local n=$1 w dir r
  for w in $workloads; do
    dir="$data/n$n/$w"
    mkdir -p "$dir/out"
    rm -f "$dir"/out/*.txt
    write_scripts "$w" "$dir"
    log "$w at $n rows: $(tools_of "$w"), $runs run(s) each"
    measure_reljoin "$w" "$dir"
    case " $(tools_of "$w") " in *" csv "*) measure_csv "$w" "$dir" ;; esac
    case " $(tools_of "$w") " in *" csvq "*) quote_csv_files "$w" "$dir" ;; esac
    # The outputs that the first timed runs write over.
    [ "$replace" -eq 0 ] || make_outputs_to_replace "$dir"
    local order k
    read -r -a order <<<"$(tools_of "$w")"
    for ((r = 1; r <= runs; r++)); do
      # Each round starts with the next tool, so that none always runs
      # right after the same other (whose writes the disk may still take).
      for ((k = 0; k < ${#order[@]}; k++)); do
        run_tool "$w" "$dir" "${order[(k + r - 1) % ${#order[@]}]}"
      done
    done
    insize_of[$w]=$(stat -c %s "$dir/input.txt")
    outsize_of[$w]=$(stat -c %s "$dir/out/reljoin.txt")
    check "$w" "$dir"
  done
}

# run_scale: reljoin alone at a tenth of the rows, for the growth ratio;
# sets small and small_us[W].
declare -A small_us
run_scale() {
  local w dir r samples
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
}

# judge_load: whether the figures are fit to publish (sets fit): only from
# an otherwise idle machine. A load above 1.0 before the runs, or at the end
# above what the benchmark's own tools make (one busy thread per core at
# most), means other work shared the processors.
judge_load() {
  fit=1
  if awk -v s="$load_start" -v e="$load_end" -v c="$(nproc)" 'BEGIN { exit !(s > 1.0 || e > c) }'; then
    fit=0
  fi
}

# take_medians: med_us, med_kib and med_q_us of every sample list.
declare -A med_us med_kib med_q_us
take_medians() {
  local key
  for key in "${!t_samples[@]}"; do
    # shellcheck disable=SC2086  # one sample a word
    med_us[$key]=$(median ${t_samples[$key]})
    # shellcheck disable=SC2086
    med_kib[$key]=$(median ${m_samples[$key]})
  done
  for key in "${!q_samples[@]}"; do
    # shellcheck disable=SC2086
    med_q_us[$key]=$(median ${q_samples[$key]})
  done
}

# --- Report ------------------------------------------------------------------

# shellcheck source=report.sh
source "$repo/bench/report.sh"

# --- Main --------------------------------------------------------------------

main() {
  load_tools
  parse_options "$@"
  check_options
  check_tools
  mkdir -p "$data" "$build"
  data=$(cd "$data" && pwd)
  build=$(cd "$build" && pwd)
  build_programs
  load_workloads

  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT

  # Main runs, then reljoin alone at N/10 rows for the growth ratio.
  gen_data "$rows"
  load_start=$(cut -d' ' -f1 /proc/loadavg)
  log "load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
  run_workloads "$rows"
  [ "$scale" -eq 0 ] || run_scale
  load_end=$(cut -d' ' -f1 /proc/loadavg)
  log "load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
  judge_load
  take_medians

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
}

# Sourced (by a test of the report, say), it only defines the functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
