#!/usr/bin/env bash
# Runs every end-to-end case folder (tests/e2e/cases, laid out as
# tests/e2e/cases_test.cc describes) and every example through reljoin.exe,
# natively on Windows or under a runner such as Wine, and checks them as the
# Linux tests do, with what Windows does differently allowed for:
#   - standard output and error are compared after CR LF -> LF, since the
#     console streams are in text mode;
#   - in a file error, the system's reason (the text after "': ") is the
#     Windows one, so only what comes before it must match.
# The output file, the exit status and every other byte must match exactly.
#   tests/windows/run_cases.sh PROGRAM.exe SOURCE_DIR [RUNNER...]
set -uo pipefail
program=$1
src=$(cd "$2" && pwd)
shift 2
runner=("$@")

# Cases that rest on what Windows lacks: /dev/full is only there under Wine,
# which maps it to the host's; MSYS2's `ln -s` copies the file.
skipNatively=(output-dev-full same-file-symlink)

passed=0
failed=0
skipped=0
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

problems=()
problem() { problems+=("$*"); }

# Standard output: exact after CR LF -> LF. It is a file here, so no pause
# prompt follows the closing text.
checkStdout() {
  local expected=$1 actual=$2
  perl -pe 's/\r\n/\n/g' "$actual" >"$actual.lf"
  cmp -s "$expected" "$actual.lf" && return
  problem "standard output differs: $(od -c "$actual.lf" | head -20)"
}

# Standard error: line by line after CR LF -> LF; a line with a system reason
# must match up to the reason and give one.
checkStderr() {
  local expected=$1 actual=$2
  local -a want got
  mapfile -t want <"$expected"
  mapfile -t got < <(perl -pe 's/\r\n/\n/g' "$actual")
  if [ ${#want[@]} -ne ${#got[@]} ]; then
    problem "standard error has ${#got[@]} lines, not ${#want[@]}: ${got[*]}"
    return
  fi
  local i prefix
  for i in "${!want[@]}"; do
    if [[ ${want[$i]} == "reljoin: cannot "*"': "* ]]; then
      prefix="${want[$i]%"': "*}': "
      [[ ${got[$i]} == "$prefix"?* ]] || problem "standard error line $((i + 1)): '${got[$i]}', not '$prefix<reason>'"
    elif [ "${want[$i]}" != "${got[$i]}" ]; then
      problem "standard error line $((i + 1)): '${got[$i]}', not '${want[$i]}'"
    fi
  done
}

# Runs the program in the folder $1 with standard input from the file $2 and
# the remaining arguments; leaves the streams in $1/.stdout and $1/.stderr
# and gives the exit status in $status.
runIn() {
  local dir=$1 stdin=$2
  shift 2
  status=0
  (cd "$dir" && exec "${runner[@]}" "$program" "$@" <"$stdin" >"$dir/.stdout" 2>"$dir/.stderr") ||
    status=$?
}

report() {
  local name=$1
  if [ ${#problems[@]} -eq 0 ]; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    printf '  %s\n' "${problems[@]}"
    failed=$((failed + 1))
  fi
  problems=()
}

for folder in "$src"/tests/e2e/cases/*/; do
  folder=${folder%/}
  name=case/$(basename "$folder")
  if [ ${#runner[@]} -eq 0 ] && [[ " ${skipNatively[*]} " == *" $(basename "$folder") "* ]]; then
    echo "SKIP $name"
    skipped=$((skipped + 1))
    continue
  fi
  dir=$work/$(basename "$folder")
  mkdir "$dir"
  [ -f "$folder/input" ] && cp "$folder/input" "$dir/input.txt"
  [ -f "$folder/output.before" ] && cp "$folder/output.before" "$dir/output.txt"
  if [ -f "$folder/setup.sh" ] && ! (cd "$dir" && sh "$folder/setup.sh"); then
    problem "setup.sh failed"
    report "$name"
    continue
  fi
  if [ -f "$folder/args" ]; then
    mapfile -t args <"$folder/args"
  else
    args=(input.txt output.txt)
  fi
  stdin=/dev/null
  [ -f "$folder/stdin" ] && stdin=$folder/stdin
  runIn "$dir" "$stdin" "${args[@]}"

  want_status=0
  [ -f "$folder/expected_status" ] && want_status=$(cat "$folder/expected_status")
  [ "$status" = "$want_status" ] || problem "exit status $status, not $want_status"
  checkStdout "$folder/expected_stdout" "$dir/.stdout"
  if [ -f "$folder/expected_stderr" ]; then
    checkStderr "$folder/expected_stderr" "$dir/.stderr"
  elif [ -s "$dir/.stderr" ]; then
    problem "standard error not empty: $(cat "$dir/.stderr")"
  fi
  if [ -f "$folder/expected_output" ]; then
    cmp -s "$folder/expected_output" "$dir/output.txt" || problem "output.txt differs or is missing"
  elif [ -f "$folder/output.before" ]; then
    cmp -s "$folder/output.before" "$dir/output.txt" || problem "output.txt was changed"
  elif [ -e "$dir/output.txt" ]; then
    problem "output.txt was created"
  fi
  report "$name"
done

for folder in "$src"/examples/*/; do
  folder=${folder%/}
  name=example/$(basename "$folder")
  dir=$work/example-$(basename "$folder")
  mkdir "$dir"
  cp "$folder/input.txt" "$dir/input.txt"
  runIn "$dir" /dev/null input.txt output.txt
  [ "$status" = 0 ] || problem "exit status $status, not 0"
  checkStdout "$folder/console.txt" "$dir/.stdout"
  [ -s "$dir/.stderr" ] && problem "standard error not empty: $(cat "$dir/.stderr")"
  cmp -s "$folder/output.txt" "$dir/output.txt" || problem "output.txt differs or is missing"
  report "$name"
done

# A console that cannot be written: Wine hands the host's /dev/full to the
# program as its standard output, so each write fails with a full disk.
name=fault/standard-output-full
if [ ${#runner[@]} -gt 0 ] && [ -e /dev/full ]; then
  dir=$work/stdout-full
  mkdir "$dir"
  cp "$src/examples/students/input.txt" "$dir/input.txt"
  status=0
  (cd "$dir" && exec "${runner[@]}" "$program" input.txt output.txt </dev/null >/dev/full 2>"$dir/.stderr") ||
    status=$?
  [ "$status" = 2 ] || problem "exit status $status, not 2"
  grep -q "^reljoin: cannot write standard output: ." "$dir/.stderr" ||
    problem "standard error: $(cat "$dir/.stderr")"
  cmp -s "$src/examples/students/output.txt" "$dir/output.txt" || problem "output.txt differs"
  report "$name"
else
  echo "SKIP $name"
  skipped=$((skipped + 1))
fi

echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
