mv input.txt ./-
