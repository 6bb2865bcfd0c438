#!/usr/bin/env bash
# Builds the fuzz target with clang's source-based coverage into
# build-fuzz-coverage, runs it once over fuzz/corpus/ (or the folders
# given), and prints the line coverage of each file of src/ (llvm-cov
# report). Needs llvm-profdata and llvm-cov, plain or with clang's version
# after them (apt-get install llvm).
#   fuzz/coverage.sh [CORPUS_FOLDER...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="build-fuzz-coverage"
tool() {
  local name
  for name in "$1" "$1-$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -n 1)"; do
    if command -v "$name" >/dev/null 2>&1; then
      echo "$name"
      return
    fi
  done
  echo "fuzz/coverage.sh: $1 not found (apt-get install llvm)" >&2
  exit 2
}
profdata=$(tool llvm-profdata)
cov=$(tool llvm-cov)
if [ $# -eq 0 ]; then set -- fuzz/corpus; fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRELJOIN_FUZZ=ON -DRELJOIN_FUZZ_SANITIZERS=OFF -DBUILD_TESTING=OFF \
  "-DCMAKE_CXX_FLAGS=-fprofile-instr-generate -fcoverage-mapping" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate" >/dev/null
cmake --build "$build" --target reljoin_fuzz -j2 >/dev/null
rm -f "$build"/fuzz.profraw
LLVM_PROFILE_FILE="$build/fuzz.profraw" "$build/fuzz/reljoin_fuzz" -runs=0 -max_len=4096 "$@" \
  >"$build/coverage-run.log" 2>&1
"$profdata" merge -o "$build/fuzz.profdata" "$build/fuzz.profraw"
"$cov" report "$build/fuzz/reljoin_fuzz" -instr-profile="$build/fuzz.profdata" src
