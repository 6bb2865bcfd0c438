#!/usr/bin/env bash
# Builds the fuzz target with clang into build-fuzz and fuzzes the whole run
# of reljoin for SECONDS seconds. Exits non-zero on a crash, a leak, a
# sanitizer report, a hang, runaway memory or a broken invariant; the input
# that did it is left in build-fuzz/fuzz-crashes/ (emptied at the start).
#   fuzz/run.sh SECONDS [libFuzzer options...]
# RELJOIN_FUZZ_SANITIZERS=OFF fuzzes without ASan and UBSan.
#
# The first two bytes of a fuzz input choose how the program runs (its
# form, threads, morsels, files: fuzz/reljoin_fuzz.cc; a third one for
# --from-csv), the rest is the input file, or the CSV files. The corpus accumulates: fuzz/corpus/ is kept in the
# repository, so each run starts where the last committed one stopped. The
# fuzzer starts from it, from the seeds (examples/*/input.txt and every
# tests/e2e/cases/*/input, each behind a few choices of those bytes, and the
# files of every --from-csv case) and
# from fuzz/regressions/ (inputs that once broke something), and writes what
# it finds to build-fuzz/fuzz-corpus/. After a run without failure, all of
# that is minimized with -merge=1 (the fewest inputs that keep all the
# coverage) into fuzz/corpus/, keeping only inputs of at most 4 KiB.
# Commit fuzz/corpus/ to keep what a run learned. The last line gives the
# number of executions and executions per second.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [libFuzzer options...]}
shift
build="build-fuzz"
fuzzer=$build/fuzz/reljoin_fuzz
max_len=4096

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRELJOIN_FUZZ=ON -DRELJOIN_FUZZ_SANITIZERS="${RELJOIN_FUZZ_SANITIZERS:-ON}" -DBUILD_TESTING=OFF
cmake --build "$build" --target reljoin_fuzz -j2

kept=fuzz/corpus
seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
crashes=$build/fuzz-crashes
log=$build/fuzz.log
# Only this run's findings stay in $crashes.
rm -rf "$seeds" "$crashes"
mkdir -p "$kept" "$seeds" "$corpus" "$crashes"
# The choices each seed comes with, as printf escapes: the transcript on one
# thread; --result on 8 threads with morsels of 7 bytes; --csv on 2 threads,
# the input read from standard input, with the offset line; the transcript
# on 3 threads to standard output, into a new file.
shapes=('\000\077' '\035\006' '\146\100' '\210\202')
seed() {
  local i
  for i in "${!shapes[@]}"; do
    # shellcheck disable=SC2059
    { printf "${shapes[$i]}"; cat "$1"; } >"$seeds/$2-$i"
  done
}
for f in examples/*/input.txt; do
  if [ -f "$f" ]; then seed "$f" "example-$(basename "$(dirname "$f")")"; fi
done
for f in tests/e2e/cases/*/input; do
  if [ -f "$f" ]; then seed "$f" "case-$(basename "$(dirname "$f")")"; fi
done
# The files of each --from-csv case, joined by the byte that the target
# splits them at (\034), behind the choices of --from-csv with its default
# delimiter: on one thread; on 8 threads with morsels of 1 byte.
csv_shapes=('\003\077\000' '\037\000\000')
for d in tests/e2e/cases/from-csv-*/files; do
  [ -d "$d" ] || continue
  for i in "${!csv_shapes[@]}"; do
    # shellcheck disable=SC2059
    { printf "${csv_shapes[$i]}"; first=1; for f in "$d"/*; do
        if [ "$first" -eq 0 ]; then printf '\034'; fi
        first=0
        cat "$f"
      done; } >"$seeds/case-$(basename "$(dirname "$d")")-csv-$i"
  done
done
regressions=()
if [ -d fuzz/regressions ] && [ -n "$(ls -A fuzz/regressions)" ]; then
  regressions=(fuzz/regressions)
fi

# A smaller quarantine than the default 256 MB keeps a long run well below
# -rss_limit_mb while still catching use after free.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:print_stacktrace=1:quarantine_size_mb=64
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

status=0
"$fuzzer" -max_total_time="$seconds" -max_len=$max_len -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/reljoin.dict -artifact_prefix="$crashes/" -print_final_stats=1 \
  "$@" "$corpus" "$kept" "$seeds" "${regressions[@]}" 2>&1 | tee "$log" || status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "fuzz/run.sh: the fuzzer failed (status $status); the input that did it is in $crashes/:" >&2
  ls -l "$crashes" >&2
  echo "rerun it with: $fuzzer $crashes/<file>" >&2
  exit "$status"
fi
executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)

# Minimize everything known into a fresh folder, then let it replace the
# kept corpus; a failed merge leaves the kept corpus as it was.
merged=$build/fuzz-merged
rm -rf "$merged"
mkdir -p "$merged"
"$fuzzer" -merge=1 -max_len=$max_len -timeout=10 -rss_limit_mb=2048 \
  "$merged" "$kept" "$corpus" "$seeds" "${regressions[@]}" >"$build/fuzz-merge.log" 2>&1 || {
  echo "fuzz/run.sh: merging the corpus failed; see $build/fuzz-merge.log" >&2
  exit 1
}
find "$merged" -type f -size +${max_len}c -delete
rm -rf "$kept"
mv "$merged" "$kept"

# libFuzzer names each input by its SHA-1 digest: ls counts them exactly.
# shellcheck disable=SC2012
echo "fuzz/run.sh: no failure in $seconds seconds: ${executions:-?} executions," \
  "${per_second:-?} per second; fuzz/corpus/ holds $(ls "$kept" | wc -l) inputs," \
  "$(cat "$kept"/* | wc -c) bytes"
