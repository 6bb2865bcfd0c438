#!/usr/bin/env bash
# Builds the fuzz target with clang into build-fuzz and fuzzes the whole run
# of reljoin for SECONDS seconds. Exits non-zero on a crash, a leak, a
# sanitizer report, a hang, runaway memory or a broken invariant; the input
# that did it is left in build-fuzz/fuzz-crashes/ (emptied at the start).
#   fuzz/run.sh SECONDS [libFuzzer options...]
# RELJOIN_FUZZ_SANITIZERS=OFF fuzzes without ASan and UBSan.
#
# The seed corpus is examples/*/input.txt, every tests/e2e/cases/*/input and
# fuzz/regressions/ (inputs that once broke something; they are run first).
# What the fuzzer learns stays in build-fuzz/fuzz-corpus/ for the next run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [libFuzzer options...]}
shift
build=build-fuzz
fuzzer=$build/fuzz/reljoin_fuzz

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRELJOIN_FUZZ=ON -DRELJOIN_FUZZ_SANITIZERS="${RELJOIN_FUZZ_SANITIZERS:-ON}" -DBUILD_TESTING=OFF
cmake --build "$build" --target reljoin_fuzz -j2

seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
crashes=$build/fuzz-crashes
# Only this run's findings stay in $crashes.
rm -rf "$seeds" "$crashes"
mkdir -p "$seeds" "$corpus" "$crashes"
for f in examples/*/input.txt; do
  [ -f "$f" ] && cp "$f" "$seeds/example-$(basename "$(dirname "$f")")"
done
for f in tests/e2e/cases/*/input; do
  [ -f "$f" ] && cp "$f" "$seeds/case-$(basename "$(dirname "$f")")"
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
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/reljoin.dict -artifact_prefix="$crashes/" -print_final_stats=1 \
  "$@" "$corpus" "$seeds" "${regressions[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  echo "fuzz/run.sh: the fuzzer failed (status $status); the input that did it is in $crashes/:" >&2
  ls -l "$crashes" >&2
  echo "rerun it with: $fuzzer $crashes/<file>" >&2
  exit "$status"
fi
echo "fuzz/run.sh: no failure in $seconds seconds"
