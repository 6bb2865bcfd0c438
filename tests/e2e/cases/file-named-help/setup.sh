cp input.txt ./--help
rm input.txt
