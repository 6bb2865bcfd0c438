#include "platform/console.h"

#include <iostream>

#include <windows.h>

// std::cout stays on the C runtime's standard output, whose text mode makes
// the console's line ends; the runtime keeps no error number of its own for
// a failed write, so the system's text for a write fault stands for it. A
// process started without standard output writes nowhere, as on POSIX,
// where such a stream is opened on the null device.

void watchStandardOutput() {}

int standardOutputError() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return 0;
  return std::cout.fail() ? ERROR_WRITE_FAULT : 0;
}
