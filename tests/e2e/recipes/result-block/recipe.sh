# The result block alone, exactly, whatever the transcript before it holds.
RELJOIN_RESULT_OFFSET=1 reljoin input.txt output.txt </dev/null >/dev/null 2>reljoin.err || exit
offset=$(sed -n 's/^reljoin: result block at byte \([0-9]*\) of output file .*/\1/p' reljoin.err)
tail -c +"$((offset + 1))" output.txt >result.txt
cat result.txt
