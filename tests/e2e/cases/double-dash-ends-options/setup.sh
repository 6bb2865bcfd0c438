mv input.txt ./--csv
