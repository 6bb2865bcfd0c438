#include <windows.h>

#include "platform/internal/signal_cleanup.h"
#include "platform/shown_line.h"
#include "platform/signals.h"

namespace {

// Runs on a thread of its own that the system starts for the event. The
// system's own handler, which runs next, ends the process as it always does.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      removeUnfinishedOutput();
      eraseShownLineForEnding();
      break;
  }
  return FALSE;
}

}  // namespace

void eraseShownLineForEnding() {
  beginEndingShownLine();
  // The console's handler runs on a thread of its own: a draw in progress
  // finishes within a write to the console.
  for (int waited = 0; waited < 100 && shownLineBeingDrawn(); ++waited) Sleep(1);
  size_t columns = takeShownLineForEnding();
  if (columns == 0) return;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  static const char kBlanks[] = "                                                                ";
  DWORD done = 0;
  if (!WriteFile(err, "\r", 1, &done, nullptr)) return;
  while (columns > 0) {
    const DWORD part =
        static_cast<DWORD>(columns < sizeof kBlanks - 1 ? columns : sizeof kBlanks - 1);
    if (!WriteFile(err, kBlanks, part, &done, nullptr) || done == 0) return;
    columns -= done;
  }
  WriteFile(err, "\r", 1, &done, nullptr);
}

// Windows has no file size signal and no broken pipe signal: a write that
// fails returns its error. Ctrl-C and Ctrl-Break in the console, and closing
// the console window, first remove the unfinished output file.
void installSignalHandling() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

void reportBrokenPipe() {}
