#!/bin/sh
# The manual page renders without a single warning and has every section a
# reader looks for. mandoc's lint runs too where mandoc is installed.
# Without groff it skips (status 77), saying so.
#   tests/install/man_lint.sh PAGE
set -eu
page=$1
fail() {
  echo "man_page_lint: $*" >&2
  exit 1
}
groff=$(command -v groff) || {
  echo "man_page_lint: skipped: groff is not installed (package groff-base)"
  exit 77
}

out=$("$groff" -ww -man -z "$page" 2>&1) || fail "groff failed: $out"
[ -z "$out" ] || fail "groff warns: $out"
if command -v mandoc >/dev/null 2>&1; then
  out=$(mandoc -T lint -W warning "$page" 2>&1) || true
  [ -z "$out" ] || fail "mandoc warns: $out"
fi
for section in NAME SYNOPSIS DESCRIPTION "FILE FORMAT" OUTPUT "EXIT STATUS" DIAGNOSTICS EXAMPLES "SEE ALSO"; do
  grep -qx "\.SH \"\{0,1\}$section\"\{0,1\}" "$page" || fail "no section $section"
done
echo "man_page_lint: ok"
