#include "platform/terminal.h"

// The page collects standard output and error byte by byte and shows them
// as text: neither is a terminal, so the bytes are the same as a native run
// that writes to a file.
bool standardOutputIsTerminal() { return false; }

bool standardErrorIsTerminal() { return false; }

int standardErrorColumns() { return 0; }
