#!/usr/bin/env bash
# Runs every end-to-end case folder (tests/e2e/cases, laid out as
# tests/e2e/case_files.txt says) and every example through reljoin.exe,
# natively on Windows or under a runner such as Wine, and checks them as the
# Linux tests do, with what Windows does differently allowed for:
#   - standard output and error are compared after CR LF -> LF, since the
#     console streams are in text mode;
#   - in a file error, the system's reason (the text after "': ") is the
#     Windows one, so only what comes before it must match.
# The output file, the exit status and every other byte must match exactly.
# No case or no example found fails the run.
#   tests/windows/run_cases.sh PROGRAM.exe SOURCE_DIR [RUNNER...]
set -uo pipefail
shopt -s nullglob
program=$1
src=$(cd "$2" && pwd) || exit 1
shift 2
runner=("$@")

# The names and defaults of a case's files.
table=$src/tests/e2e/case_files.txt
declare -A caseFile=()
if [ -f "$table" ]; then
  while IFS='=' read -r key value; do
    [[ -z $key || $key == '#'* ]] || caseFile[$key]=$value
  done <"$table"
fi
for key in input input_as files output_before output_as setup args args_default stdin \
  expected_stdout expected_stderr expected_status status_default expected_output; do
  if [ -z "${caseFile[$key]+set}" ]; then
    echo "FAIL $table gives no $key"
    exit 1
  fi
done
read -ra defaultArgs <<<"${caseFile[args_default]}"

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

# Runs the program in the folder $1 with standard input from the file $2,
# standard output to the file $3 and the remaining arguments; leaves
# standard error in $1/.stderr and gives the exit status in $status. A run
# that Wine itself lost (its client lost the server as that one went away,
# before the program wrote a byte) says nothing of the program: it is run
# once more.
runIn() {
  local dir=$1 stdin=$2 stdout=$3
  shift 3
  local attempt
  for attempt in 1 2; do
    status=0
    (cd "$dir" && exec "${runner[@]}" "$program" "$@" <"$stdin" >"$stdout" 2>"$dir/.stderr") ||
      status=$?
    if [ "$attempt" -eq 2 ] || [ -s "$stdout" ] || ! grep -q '^wine client error:' "$dir/.stderr"; then
      break
    fi
    echo "note: Wine lost its server; the run is made once more" >&2
  done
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

# Each folder found must give a pass, a failure or a skip: none found is a
# failure of its own.
found() {
  if [ "$2" -eq 0 ]; then
    echo "FAIL $1"
    failed=$((failed + 1))
  fi
}

cases=0
for folder in "$src"/tests/e2e/cases/*/; do
  folder=${folder%/}
  name=case/$(basename "$folder")
  cases=$((cases + 1))
  if [ ${#runner[@]} -eq 0 ] && [[ " ${skipNatively[*]} " == *" $(basename "$folder") "* ]]; then
    echo "SKIP $name"
    skipped=$((skipped + 1))
    continue
  fi
  dir=$work/$(basename "$folder")
  mkdir "$dir"
  input=$folder/${caseFile[input]}
  before=$folder/${caseFile[output_before]}
  setup=$folder/${caseFile[setup]}
  output=$dir/${caseFile[output_as]}
  [ -f "$input" ] && cp "$input" "$dir/${caseFile[input_as]}"
  [ -d "$folder/${caseFile[files]}" ] && cp "$folder/${caseFile[files]}"/* "$dir/"
  [ -f "$before" ] && cp "$before" "$output"
  if [ -f "$setup" ] && ! (cd "$dir" && sh "$setup"); then
    problem "${caseFile[setup]} failed"
    report "$name"
    continue
  fi
  if [ -f "$folder/${caseFile[args]}" ]; then
    mapfile -t args <"$folder/${caseFile[args]}"
  else
    args=("${defaultArgs[@]}")
  fi
  stdin=/dev/null
  [ -f "$folder/${caseFile[stdin]}" ] && stdin=$folder/${caseFile[stdin]}
  runIn "$dir" "$stdin" "$dir/.stdout" "${args[@]}"

  wantStatus=${caseFile[status_default]}
  if [ -f "$folder/${caseFile[expected_status]}" ]; then
    # Its last line feed goes, but no more: a blank line after it is no status.
    wantStatus=$(cat "$folder/${caseFile[expected_status]}" && echo .)
    wantStatus=${wantStatus%.}
    wantStatus=${wantStatus%$'\n'}
  fi
  if ! [[ $wantStatus =~ ^[0-9]+$ ]]; then
    problem "${caseFile[expected_status]} holds no status: '$wantStatus'"
  elif [ "$status" != $((10#$wantStatus)) ]; then
    problem "exit status $status, not $wantStatus"
  fi
  expected=/dev/null
  [ -f "$folder/${caseFile[expected_stdout]}" ] && expected=$folder/${caseFile[expected_stdout]}
  checkStdout "$expected" "$dir/.stdout"
  if [ -f "$folder/${caseFile[expected_stderr]}" ]; then
    checkStderr "$folder/${caseFile[expected_stderr]}" "$dir/.stderr"
  elif [ -s "$dir/.stderr" ]; then
    problem "standard error not empty: $(cat "$dir/.stderr")"
  fi
  if [ -f "$folder/${caseFile[expected_output]}" ]; then
    cmp -s "$folder/${caseFile[expected_output]}" "$output" ||
      problem "${caseFile[output_as]} differs or is missing"
  elif [ -f "$before" ]; then
    cmp -s "$before" "$output" || problem "${caseFile[output_as]} was changed"
  elif [ -e "$output" ]; then
    problem "${caseFile[output_as]} was created"
  fi
  report "$name"
done
found "case/*: no case in $src/tests/e2e/cases" "$cases"

examples=0
for folder in "$src"/examples/*/; do
  folder=${folder%/}
  name=example/$(basename "$folder")
  examples=$((examples + 1))
  dir=$work/example-$(basename "$folder")
  mkdir "$dir"
  cp "$folder/input.txt" "$dir/input.txt"
  runIn "$dir" /dev/null "$dir/.stdout" input.txt output.txt
  [ "$status" = 0 ] || problem "exit status $status, not 0"
  checkStdout "$folder/console.txt" "$dir/.stdout"
  [ -s "$dir/.stderr" ] && problem "standard error not empty: $(cat "$dir/.stderr")"
  cmp -s "$folder/output.txt" "$dir/output.txt" || problem "output.txt differs or is missing"
  report "$name"
done
found "example/*: no example in $src/examples" "$examples"

# A console that cannot be written: Wine hands the host's /dev/full to the
# program as its standard output, so each write fails with a full disk.
name=fault/standard-output-full
if [ ${#runner[@]} -gt 0 ] && [ -e /dev/full ]; then
  dir=$work/stdout-full
  mkdir "$dir"
  cp "$src/examples/students/input.txt" "$dir/input.txt"
  runIn "$dir" /dev/null /dev/full input.txt output.txt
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
