# The console lines are for people: send them away, keep the status.
reljoin input.txt output.txt </dev/null >/dev/null || exit
echo "output.txt is written"
