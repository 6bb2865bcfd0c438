ln output.txt other.txt
