#!/usr/bin/env bash
# Sourced by bench/run.sh: the report of a run, in Markdown, and the table
# of times that bench/chart.sh draws, from the medians that run.sh took
# (med_us, med_kib, med_q_us, keyed W.TOOL) and the other figures of the run
# (insize_of, outsize_of, rows_of, check_of, private_of and private_in_of,
# keyed W.TOOL, small_us), the tool table and bench/targets.tsv.
# The settings and the figures are bench/run.sh's globals.
# shellcheck disable=SC2154

secs() { awk -v us="$1" 'BEGIN { s = us / 1e6; printf(s < 1 ? "%.3f s" : "%.2f s", s) }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f MiB", k / 1024 }'; }
size() {
  awk -v b="$1" 'BEGIN { if (b < 1e6) printf "%.0f kB", b / 1e3; else printf "%.0f MB", b / 1e6 }'
}

# count N: N with thousands separators.
count() { sed -E ':a; s/^([0-9]+)([0-9]{3})/\1,\2/; ta' <<<"$1"; }

# ratio A B: A / B with one decimal.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }

# mark VALUE OP LIMIT FROM: " met" when VALUE OP LIMIT holds, " **missed**"
# when not; nothing below FROM rows, where the target does not hold.
mark() {
  [ "$rows" -ge "$4" ] || return 0
  awk -v v="$1" -v op="$2" -v l="$3" 'BEGIN {
    ok = (op == ">=") ? v >= l : v <= l
    printf(ok ? " met" : " **missed**") }'
}

# limit_of W LIMITS: the limit of W in LIMITS ("w1=1.5 w3=5"); empty when
# W has none.
limit_of() {
  local l
  for l in $2; do
    [ "${l%%=*}" != "$1" ] || { echo "${l#*=}"; return; }
  done
}

# target_words BOUND LIMITS UNIT: the limits in words, e.g. "at least 2 on
# W1, W2, 10 on W3": each limit once, with the workloads it holds for, in
# the order of their first; a limit that holds for every workload alone.
target_words() {
  local bound=$1 limits=$2 unit=$3 l value groups=() w every
  local -A on
  for l in $limits; do
    value=${l#*=}
    [ -n "${on[$value]:-}" ] || groups+=("$value")
    w=${l%%=*}
    on[$value]+="${on[$value]:+, }${w^^}"
  done
  local words
  if [ "$bound" = ">=" ]; then words="at least"; else words="at most"; fi
  every=${all_workloads^^}
  if [ ${#groups[@]} -eq 1 ] && [ "${on[${groups[0]}]}" = "${every// /, }" ]; then
    echo "$words ${groups[0]}$unit"
    return
  fi
  local sep=" "
  for value in "${groups[@]}"; do
    words+="$sep$value$unit on ${on[$value]}"
    sep=", "
  done
  echo "$words"
}

# target_label KIND BOUND LIMITS FROM LABEL: LABEL with its placeholders
# filled in (bench/targets.tsv says which).
target_label() {
  local unit="" label=$5
  [ "$1" != peak ] || unit=" MiB"
  label=${label//\{target\}/$(target_words "$2" "$3" "$unit")}
  label=${label//\{from\}/$(count "$4")}
  label=${label//\{rows\}/$(count "$rows")}
  label=${label//\{small\}/$(count "${small:-0}")}
  echo "$label"
}

# median_of KIND:TOOL W: the median of TOOL on W, KIND "wall" for its wall
# time, "query" for the time it measured inside; empty when it did not run.
median_of() {
  local key=$2.${1#*:}
  if [ "${1%%:*}" = query ]; then echo "${med_q_us[$key]:-}"; else echo "${med_us[$key]:-}"; fi
}

# ratio_cell A B BOUND LIMIT FROM ON: the cell "A / B" as a ratio, marked
# against LIMIT where there is one; ON "measured" judges the ratio itself,
# "shown" its one decimal.
ratio_cell() {
  local a=$1 b=$2 r exact
  if [ -z "$a" ] || [ -z "$b" ]; then
    echo "-"
    return
  fi
  r=$(ratio "$a" "$b")
  if [ -z "$4" ]; then
    echo "${r}x"
    return
  fi
  exact=$r
  [ "$6" != measured ] || exact=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f", a / b }')
  echo "${r}x$(mark "$exact" "$3" "$4" "$5")"
}

# target_cell W KIND FIGURES BOUND LIMITS FROM: W's cell of a row of
# bench/targets.tsv.
target_cell() {
  local w=$1 kind=$2 figures=$3 bound=$4 from=$6 limit kib r
  limit=$(limit_of "$w" "$5")
  case "$kind" in
    ratio | ratio-shown)
      local judged=measured
      [ "$kind" = ratio ] || judged=shown
      ratio_cell "$(median_of "${figures%% *}" "$w")" "$(median_of "${figures#* }" "$w")" \
        "$bound" "$limit" "$from" "$judged"
      ;;
    peak)
      kib=${med_kib[$w.$figures]}
      echo "$(mib "$kib")$([ -z "$limit" ] || mark "$kib" "$bound" "$(awk -v l="$limit" 'BEGIN { print l * 1024 }')" "$from")"
      ;;
    peak/input)
      kib=${med_kib[$w.$figures]}
      r=$(awk -v k="$kib" -v b="${insize_of[$w]}" 'BEGIN { printf "%.2f", k * 1024 / b }')
      echo "$(mib "$kib") / $(size "${insize_of[$w]}") = ${r}x$([ -z "$limit" ] ||
        mark "$r" "$bound" "$limit" "$from")"
      ;;
    private/input)
      local in=${private_in_of[$w.$figures]:-}
      if [ -z "$in" ]; then
        echo "-"
        return
      fi
      r=$(awk -v m="${private_of[$w.$figures]:-0}" -v b="$in" \
        'BEGIN { printf "%.2f", m * 1048576 / b }')
      echo "${private_of[$w.$figures]:-?} MiB / $(size "$in") = ${r}x$([ -z "$limit" ] ||
        mark "$r" "$bound" "$limit" "$from")"
      ;;
    scale)
      r=$(ratio "${med_us[$w.$figures]}" "${small_us[$w]}")
      echo "${r}x$([ -z "$limit" ] || mark "$r" "$bound" "$limit" "$from")"
      ;;
    *) die "bench/targets.tsv: unknown kind '$kind'" ;;
  esac
}

# row_wanted WHEN: whether this run prints a row of bench/targets.tsv.
row_wanted() {
  case "$1" in
    always) return 0 ;;
    replace) [ "$replace" -eq 1 ] ;;
    scale) [ "$scale" -eq 1 ] ;;
    'rows>='*) [ "$rows" -ge "${1#rows>=}" ] ;;
    'rows<'*) [ "$rows" -lt "${1#rows<}" ] ;;
    *) die "bench/targets.tsv: unknown condition '$1'" ;;
  esac
}

# table_head TITLE: a table's header line and rule, one column per workload.
table_head() {
  local line="| $1 |" row="|---|" w
  for w in $workloads; do
    line+=" ${w^^} |"
    row+="---|"
  done
  echo "$line"
  echo "$row"
}

# report_heading: the title, the machine, the load and the command.
report_heading() {
  local cpu duckdb_version polars_version
  cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  duckdb_version=$(version_of @duckdb/node-api)
  polars_version=$(version_of nodejs-polars)
  echo "### reljoin benchmark: $(count "$rows") rows per relation, median of $runs run(s)"
  echo
  local machine
  machine="$(nproc) cores"
  [ -z "$cores" ] || machine="$cores of its $(nproc) cores (every tool on them alone, taskset)"
  echo "Machine: $machine (${cpu:-unknown CPU}), $(uname -sr), $(date -u +%Y-%m-%d);" \
    "$(sqlite3 --version 2>/dev/null | cut -d' ' -f1 | sed 's/^/sqlite3 /'), $(sort --version | head -n 1)," \
    "Node.js $(node --version 2>/dev/null), @duckdb/node-api $duckdb_version, nodejs-polars $polars_version."
  echo "Load average (1 min) at the start: $load_start, at the end: $load_end."
  if [ "$fit" -eq 0 ]; then
    echo
    echo "**Not fit to publish:** the machine was not idle (load average above 1.0 at the start," \
      "or above $(nproc) at the end); other work shared the processors, so times and ratios are off."
  fi
  local command="bench/run.sh --rows $rows --runs $runs"
  [ "$workloads" = "$default_workloads" ] || command+=" --workloads \"$workloads\""
  [ "$peers_selected" = "$all_peers" ] || command+=" --tools \"$peers_selected\""
  [ "$replace" -eq 0 ] || command+=" --replace"
  [ -z "$cores" ] || command+=" --cores $cores"
  echo "Command: \`$command\`"
}

# version_of MODULE: the version of MODULE in bench/node/node_modules.
version_of() {
  (cd "$peers" && node -p "require('$1/package.json').version") </dev/null 2>/dev/null ||
    echo "(not installed)"
}

# cell_of W TOOL: TOOL's cell on W in the first table.
cell_of() {
  local key=$1.$2
  if [ -z "${med_us[$key]:-}" ]; then
    echo "-"
  elif [ "${tool_cell[$2]}" = time ]; then
    secs "${med_us[$key]}"
  elif [ -n "${med_q_us[$key]:-}" ]; then
    echo "$(secs "${med_q_us[$key]}") ($(secs "${med_us[$key]}")), $(mib "${med_kib[$key]}")"
  else
    echo "$(secs "${med_us[$key]}"), $(mib "${med_kib[$key]}")"
  fi
}

# tools_table: every tool's times and memory, the sizes and the check.
tools_table() {
  local tool w line
  table_head "Tool: median wall time, peak memory"
  for tool in "${tool_names[@]}"; do
    [ "$replace" -eq 1 ] || [ "${tool_kind[$tool]#over:}" = "${tool_kind[$tool]}" ] || continue
    line="| ${tool_label[$tool]} |"
    for w in $workloads; do line+=" $(cell_of "$w" "$tool") |"; done
    echo "$line"
  done
  line="| input / reljoin output (with the transcript) |"
  for w in $workloads; do line+=" $(size "${insize_of[$w]}") / $(size "${outsize_of[$w]}") |"; done
  echo "$line"
  line="| result rows; same bag of rows from every tool |"
  for w in $workloads; do line+=" $(count "${rows_of[$w]:-0}"); ${check_of[$w]:-?} |"; done
  echo "$line"
}

# targets_table: the rows of bench/targets.tsv that this run prints.
targets_table() {
  local when kind figures bound limits from label w line
  table_head "Ratio (target)"
  while IFS=$'\t' read -r when kind figures bound limits from label; do
    case "$when" in '' | '#'*) continue ;; esac
    [ -n "$label" ] || die "bench/targets.tsv: a line lacks fields"
    row_wanted "$when" || continue
    [ "$limits" != - ] || limits=""
    line="| $(target_label "$kind" "$bound" "$limits" "$from" "$label") |"
    for w in $workloads; do
      line+=" $(target_cell "$w" "$kind" "$figures" "$bound" "$limits" "$from") |"
    done
    echo "$line"
  done <"$repo/bench/targets.tsv"
}

# report_notes: what the figures measure.
report_notes() {
  echo "reljoin's time is its whole process. DuckDB's first figure is the one statement that"
  echo "reads the CSV files, joins and writes the result, timed inside its Node.js process (no"
  echo "process start, module load or database opening); Polars' is its reads, joins and write,"
  echo "timed the same way; the figure in brackets is the whole process. Peak memory is the"
  echo "largest resident set of one process (wait4's ru_maxrss); for sort+join, whose sorts and"
  echo "joins run at the same time, it is the largest of them. The floor (bench/floor.cc) does"
  echo "only the work that no join run can leave out, each part as tightly as it goes: it writes"
  echo "as many bytes as reljoin's output in large writes, touches the mapped input, finds its"
  echo "line feeds and commas, and makes as many lookups as reljoin's joins, prefetched, in"
  echo "tables of their indexes' sizes; its first figure is those parts, timed inside, the one in"
  echo "brackets its whole process, building the tables too."
}

# report: the whole report, in Markdown.
report() {
  report_heading
  echo
  tools_table
  echo
  targets_table
  echo
  report_notes
}

# times: the figure of each tool on each workload that the table gives
# first, in seconds, as bench/chart.sh reads it.
times() {
  local w tool us tools=()
  for tool in "${tool_names[@]}"; do
    [ "${tool_chart[$tool]}" = - ] || tools+=("$tool")
  done
  printf 'workload'
  for tool in "${tools[@]}"; do printf '\t%s' "${tool_chart[$tool]}"; done
  echo
  for w in $workloads; do
    printf '%s' "${w^^}"
    for tool in "${tools[@]}"; do
      us=${med_q_us[$w.$tool]:-${med_us[$w.$tool]:-}}
      if [ -z "$us" ]; then printf '\t-'; else printf '\t%s' "$(awk -v us="$us" 'BEGIN { printf "%.6f", us / 1e6 }')"; fi
    done
    echo
  done
}
