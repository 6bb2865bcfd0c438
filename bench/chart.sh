#!/usr/bin/env bash
# Draws the benchmark's comparison as an SVG chart with gnuplot: one group
# of bars per workload, one bar per tool, the median time on a log scale.
#   bench/chart.sh TIMES.tsv OUT.svg [TITLE]
# TIMES.tsv is what bench/run.sh writes beside its report: a header line
# "workload<TAB>tool<TAB>tool...", then one line per workload with the
# median seconds of each tool, "-" where a tool did not run.
set -euo pipefail
export LC_ALL=C

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: bench/chart.sh TIMES.tsv OUT.svg [TITLE]" >&2
  exit 2
fi
times=$1
out=$2
title=${3:-reljoin benchmark: median time per workload}
[ -r "$times" ] || { echo "bench/chart.sh: cannot read $times" >&2; exit 1; }
command -v gnuplot >/dev/null || {
  echo "bench/chart.sh: gnuplot not found (apt-get install gnuplot-nox)" >&2
  exit 1
}
columns=$(head -n 1 "$times" | awk -F'\t' '{ print NF }')
[ "$columns" -ge 2 ] || { echo "bench/chart.sh: no tools in $times" >&2; exit 1; }

# gnuplot takes the texts as its own string literals; the title is quoted
# for it here, the tool names come from the file's header line.
quoted=${title//\\/\\\\}
quoted=${quoted//\"/\\\"}
gnuplot <<EOF_PLOT
set terminal svg size 960,520 dynamic noenhanced font "sans,13" background "white"
set output "${out//\"/\\\"}"
set datafile separator "\t"
set datafile missing "-"
set title "$quoted"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y 10
set format y "%g"
set ylabel "median time, seconds (log scale)"
set grid ytics mytics
set key outside right top vertical
set yrange [*:*]
plot for [i=2:$columns] "${times//\"/\\\"}" using i:xtic(1) title columnheader(i)
EOF_PLOT
