#include "platform/console.h"

#include <iostream>

#include <windows.h>

// std::cout stays on the C runtime's standard output, whose text mode makes
// the console's line ends; the runtime keeps no error number of its own for
// a failed write, so the system's text for a write fault stands for it.

void watchStandardOutput() {}

int standardOutputError() { return std::cout.fail() ? ERROR_WRITE_FAULT : 0; }
