// The Windows entry point: arguments come as wide strings, so that a file
// name in any script reaches the file functions whole.

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/console.h"
#include "platform/internal/windows_calls.h"
#include "platform/program_entry.h"
#include "platform/signals.h"

namespace {

// Console lines end in CR LF as other Windows programs' lines do; the text
// mode changes nothing else, so the code-page bytes of the texts pass
// unchanged. A stream that the process was started without stays untouched.
void useTextMode(FILE* stream, DWORD which) {
  HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  int fd = _fileno(stream);
  if (fd >= 0) _setmode(fd, _O_TEXT);
}

// A process started without standard input or output (a parent that gave
// it none) has no handle for it: a `-` that names one fails with the reason.
Status missingIfNone(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  const bool none = handle == nullptr || handle == INVALID_HANDLE_VALUE;
  return none ? Status::Error(ERROR_INVALID_HANDLE) : Status();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  useTextMode(stdout, STD_OUTPUT_HANDLE);
  useTextMode(stderr, STD_ERROR_HANDLE);
  noteMissingStandardStream(0, missingIfNone(STD_INPUT_HANDLE));
  noteMissingStandardStream(1, missingIfNone(STD_OUTPUT_HANDLE));
  noteMissingStandardStream(2, missingIfNone(STD_ERROR_HANDLE));
  installSignalHandling();
  watchStandardOutput();
  std::vector<ProgramArgument> args;
  for (int i = 1; i < argc; ++i) args.push_back({utf8Of(argv[i]), consoleTextOf(argv[i])});
  return withStandardErrorNoted(reljoinMain(args));
}
