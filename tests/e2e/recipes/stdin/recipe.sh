# The input from a pipe: name it - (a file named - is ./-).
printf 'q(R,S)\nR(k int, a char(1))\n1,x\n2,y\n\nS(k int, b int)\n2,20\n' |
  reljoin - output.txt >/dev/null || exit
cat output.txt
