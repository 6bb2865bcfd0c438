#!/usr/bin/env bash
# Builds reljoin and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (leak checking on) and runs the whole test suite
# on that build. Any sanitizer report ends the process that made it with a
# failure, so it fails the suite and this script.
#   tools/sanitize.sh [BUILD_DIR]      (default: build-asan)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}

export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:print_stacktrace=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=print_suppressions=0

cmake -S . -B "$build" -DRELJOIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2
