#!/usr/bin/env bash
# Builds reljoin and its tests with ThreadSanitizer and runs the whole test
# suite on that build with several threads and morsels of a few bytes, so
# that every join of every test runs on threads that meet. Any report ends
# the process that made it with a failure, so it fails the suite and this
# script.
#   tools/tsan.sh [BUILD_DIR]      (default: build-tsan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tsan}

export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1
export RELJOIN_THREADS=3
export RELJOIN_TEST_MORSEL_BYTES=3

cmake -S . -B "$build" -DRELJOIN_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2
