#!/bin/sh
# Writes a case folder's expected_* files from what the built program gives
# now. Only for a case whose result has been checked by hand: read the diff
# before committing it.
#   tests/e2e/bless.sh BUILD_DIR CASE_FOLDER...
set -eu
program=$(cd "$1" && pwd)/reljoin
shift
for arg in "$@"; do
  folder=$(cd "$arg" && pwd)
  work=$(mktemp -d)
  [ -f "$folder/input" ] && cp "$folder/input" "$work/input.txt"
  [ -f "$folder/output.before" ] && cp "$folder/output.before" "$work/output.txt"
  [ -f "$folder/setup.sh" ] && (cd "$work" && sh "$folder/setup.sh")
  if [ -f "$folder/stdin" ]; then stdin="$folder/stdin"; else stdin=/dev/null; fi
  if [ -f "$folder/args" ]; then argsfile="$folder/args"; else argsfile="$work/.args"; printf 'input.txt\noutput.txt\n' >"$argsfile"; fi
  set +e
  (
    set --
    while IFS= read -r line; do set -- "$@" "$line"; done <"$argsfile"
    cd "$work" && exec "$program" "$@" <"$stdin" >"$work/.stdout" 2>"$work/.stderr"
  )
  status=$?
  set -e
  cp "$work/.stdout" "$folder/expected_stdout"
  if [ -s "$work/.stderr" ]; then cp "$work/.stderr" "$folder/expected_stderr"; else rm -f "$folder/expected_stderr"; fi
  if [ "$status" != 0 ]; then printf '%s' "$status" >"$folder/expected_status"; else rm -f "$folder/expected_status"; fi
  if [ -f "$work/output.txt" ] && ! { [ -f "$folder/output.before" ] && cmp -s "$work/output.txt" "$folder/output.before"; }; then
    cp "$work/output.txt" "$folder/expected_output"
  else
    rm -f "$folder/expected_output"
  fi
  chmod -R u+rwx "$work"; rm -rf "$work"
  echo "blessed $arg (status $status)"
done
