#!/bin/sh
# bench/chart.sh draws a whole SVG chart from a table of times: every tool
# in the legend, every workload on the axis, a tool that did not run on a
# workload ("-") left out there, and the log scale named on the axis.
# Without gnuplot it skips (status 77), saying so.
#   tests/bench/chart_test.sh SOURCE_DIR
set -eu
command -v gnuplot >/dev/null 2>&1 || {
  echo "bench_chart: skipped: gnuplot is not installed (package gnuplot-nox)"
  exit 77
}
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "bench_chart: $*" >&2
  exit 1
}

printf 'workload\treljoin\tDuckDB, 2 threads (query)\tsort + join\n' >"$tmp/times.tsv"
printf 'W1\t1.30\t2.92\t5.39\nW2\t4.03\t6.48\t13.46\nW3\t0.050\t0.620\t-\n' >>"$tmp/times.tsv"
"$src/bench/chart.sh" "$tmp/times.tsv" "$tmp/chart.svg" "A \"quoted\" title" 2>"$tmp/err" ||
  fail "chart.sh failed: $(cat "$tmp/err")"
[ ! -s "$tmp/err" ] || fail "chart.sh wrote on standard error: $(cat "$tmp/err")"
head -c 200 "$tmp/chart.svg" | grep -q '<svg' || fail "not an SVG file"
tail -n 3 "$tmp/chart.svg" | grep -q '</svg>' || fail "the SVG file is not complete"
for text in reljoin 'DuckDB, 2 threads (query)' 'sort + join' W1 W2 W3 'log scale' \
  'A "quoted" title'; do
  grep -qF "$text" "$tmp/chart.svg" || fail "the chart lacks '$text'"
done

status=0
"$src/bench/chart.sh" "$tmp/times.tsv" 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "a missing argument gave status $status, not 2"
echo "bench_chart: ok"
