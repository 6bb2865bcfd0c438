#include <cstdlib>

#include <windows.h>

#include "platform/pause.h"
#include "platform/terminal.h"

// The command shell's own PAUSE: its prompt, in the system's language, and
// its wait; only where someone can see it, as on the other systems: standard
// input and standard output both the console. With either one redirected (a
// file, a pipe, NUL) nothing is written, so no prompt lands in a captured
// output and nothing waits for a key that no one will press.
void pauseForKey() {
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) || !standardOutputIsTerminal()) {
    return;
  }
  static_cast<void>(std::system("PAUSE"));
}
