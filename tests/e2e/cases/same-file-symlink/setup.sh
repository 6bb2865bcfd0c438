ln -s output.txt link.txt
