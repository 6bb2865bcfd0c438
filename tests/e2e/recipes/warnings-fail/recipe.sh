# Fail on a warning as on an error; the messages still reach standard error.
reljoin input.txt output.txt </dev/null >/dev/null 2>reljoin.err
status=$?
cat reljoin.err >&2
if [ "$status" -ne 0 ] || grep -q ': warning: ' reljoin.err; then
  echo "reljoin failed or warned; see above" >&2
  exit 1
fi
echo "clean run"
