#!/bin/sh
# Writes a case folder's expected files from what the built program gives
# now, naming them as tests/e2e/case_files.txt does. Only for a case whose
# result has been checked by hand: read the diff before committing it.
#   tests/e2e/bless.sh BUILD_DIR CASE_FOLDER...
set -eu
if [ $# -lt 2 ]; then
  echo "usage: tests/e2e/bless.sh BUILD_DIR CASE_FOLDER..." >&2
  exit 2
fi
program=$(cd "$1" && pwd)/reljoin
table=$(cd "$(dirname "$0")" && pwd)/case_files.txt
shift

# The value of the key $1 in case_files.txt; a key that it lacks stops the
# script.
caseFile() {
  value=$(sed -n "s/^$1=//p" "$table")
  if [ -z "$value" ]; then
    echo "bless.sh: $table gives no $1" >&2
    exit 2
  fi
  printf '%s' "$value"
}
input=$(caseFile input)
inputAs=$(caseFile input_as)
files=$(caseFile files)
outputBefore=$(caseFile output_before)
outputAs=$(caseFile output_as)
setup=$(caseFile setup)
args=$(caseFile args)
argsDefault=$(caseFile args_default)
stdinFile=$(caseFile stdin)
expectedStdout=$(caseFile expected_stdout)
expectedStderr=$(caseFile expected_stderr)
expectedStatus=$(caseFile expected_status)
statusDefault=$(caseFile status_default)
expectedOutput=$(caseFile expected_output)

for arg in "$@"; do
  folder=$(cd "$arg" && pwd)
  work=$(mktemp -d)
  [ -f "$folder/$input" ] && cp "$folder/$input" "$work/$inputAs"
  [ -d "$folder/$files" ] && cp "$folder/$files"/* "$work/"
  [ -f "$folder/$outputBefore" ] && cp "$folder/$outputBefore" "$work/$outputAs"
  [ -f "$folder/$setup" ] && (cd "$work" && sh "$folder/$setup")
  if [ -f "$folder/$stdinFile" ]; then stdin="$folder/$stdinFile"; else stdin=/dev/null; fi
  if [ -f "$folder/$args" ]; then
    argsFile="$folder/$args"
  else
    argsFile="$work/.args"
    # The default's items are names without blanks.
    # shellcheck disable=SC2086
    printf '%s\n' $argsDefault >"$argsFile"
  fi
  set +e
  (
    set --
    while IFS= read -r line || [ -n "$line" ]; do set -- "$@" "$line"; done <"$argsFile"
    cd "$work" && exec "$program" "$@" <"$stdin" >"$work/.stdout" 2>"$work/.stderr"
  )
  status=$?
  set -e
  cp "$work/.stdout" "$folder/$expectedStdout"
  if [ -s "$work/.stderr" ]; then cp "$work/.stderr" "$folder/$expectedStderr"; else rm -f "$folder/$expectedStderr"; fi
  if [ "$status" != "$statusDefault" ]; then
    printf '%s' "$status" >"$folder/$expectedStatus"
  else
    rm -f "$folder/$expectedStatus"
  fi
  if [ -f "$work/$outputAs" ] &&
    ! { [ -f "$folder/$outputBefore" ] && cmp -s "$work/$outputAs" "$folder/$outputBefore"; }; then
    cp "$work/$outputAs" "$folder/$expectedOutput"
  else
    rm -f "$folder/$expectedOutput"
  fi
  chmod -R u+rwx "$work"
  rm -rf "$work"
  echo "blessed $arg (status $status)"
done
