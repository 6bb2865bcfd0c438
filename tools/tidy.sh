#!/usr/bin/env bash
# Runs clang-tidy with the project's .clang-tidy over every source file of
# src/ (the Windows-only ones need Windows headers and are left out), or over
# the FILEs given, and exits non-zero on any finding, naming each.
#   tools/tidy.sh [BUILD_DIR [FILE...]]   (default: build-tidy; CLANG_TIDY=clang-tidy-NN picks a binary)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tidy}
shift || true
clang_tidy=${CLANG_TIDY:-clang-tidy}
if ! command -v "$clang_tidy" >/dev/null 2>&1; then
  echo "tidy: $clang_tidy not found (apt-get install clang-tidy)" >&2
  exit 2
fi

# Only the compile commands are needed, not a build.
cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DBUILD_TESTING=OFF >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
set +e
if [ $# -gt 0 ]; then
  printf '%s\0' "$@"
else
  git ls-files -z -- 'src/*.cc' ':!src/**/*_windows.cc'
fi | xargs -0 -P 2 -n 4 "$clang_tidy" -p "$build" --quiet --warnings-as-errors='*' >"$out" 2>&1
status=$?
set -e
grep -v -e '^[0-9]* warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' \
  -e '^Use -header-filter' -e '^$' "$out" || true
if [ "$status" -ne 0 ]; then
  echo "tidy: clang-tidy found faults (see above)" >&2
  exit 1
fi
echo "tidy: no finding"
