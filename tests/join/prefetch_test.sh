#!/bin/sh
# The built program still prefetches what its lookups are about to read:
# the code of the rows' lookups (RowMaker) holds a prefetch for each of its
# three steps (slot, group, texts), and the index build (JoinIndex) one for
# each of its two (slot, text). A prefetch is no effect that the compiler
# sees, so an optimiser may drop one without a word, and the program only
# gets slower. Needs objdump, and an x86 or ARM program; else it skips
# (status 77), saying so.
#   tests/join/prefetch_test.sh PROGRAM
set -eu
program=$1
fail() {
  echo "prefetch: $*" >&2
  exit 1
}
skip() {
  echo "prefetch: skipped: $*"
  exit 77
}
objdump=$(command -v objdump) || skip "objdump is not installed (package binutils)"
case $("$objdump" -f "$program" 2>/dev/null) in
*"architecture: i386"*) prefetch='prefetch' ;;
*"architecture: aarch64"*) prefetch='prfm' ;;
*) skip "objdump does not read $program as an x86 or ARM program" ;;
esac

# The prefetch instructions of the functions whose names hold $1: the class's
# own, and those that its code was put in line in (a lambda of it that a
# std::function runs, say).
count() {
  "$objdump" -d -C --no-show-raw-insn "$program" | awk -v name="$1" -v insn="$prefetch" '
    /^[0-9a-f]+ <.*>:$/ { inside = index($0, name) > 0 }
    inside && $2 ~ "^" insn { n++ }
    END { print n + 0 }'
}

rows=$(count 'RowMaker::')
build=$(count 'JoinIndex::')
[ "$rows" -ge 3 ] || fail "the lookups of the rows (RowMaker) hold $rows prefetch instructions, fewer than their 3 steps"
[ "$build" -ge 2 ] || fail "the index build (JoinIndex) holds $build prefetch instructions, fewer than its 2 steps"
echo "prefetch: ok ($rows in the lookups of the rows, $build in the index build)"
