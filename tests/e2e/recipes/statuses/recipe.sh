# What each exit status means.
reljoin input.txt output.txt </dev/null >/dev/null 2>reljoin.err
case $? in
  0) echo "output.txt is complete" ;;
  1) echo "wrong arguments: not two files, or an unknown option" ;;
  2) echo "a file problem: $(cat reljoin.err)" ;;
  3) echo "stopped by a signal; output.txt is complete all the same" ;;
  *) echo "ended by a signal; output.txt is as it was" ;;
esac
