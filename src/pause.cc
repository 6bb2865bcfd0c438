/*
 * Takes the terminal out of line mode for a single one-byte read, then puts the saved settings
 * back.
 */
#include "pause.h"

#include <cerrno>
#include <cstdio>

#include <termios.h>
#include <unistd.h>

void pauseForKey() {
  if (!isatty(STDIN_FILENO)) return;
  std::fputs("Press any key to continue . . . ", stdout);
  std::fflush(stdout);

  termios saved;
  // When either terminal call fails, `raw` ends up false: the read waits in the terminal's own
  // mode, and nothing is restored.
  bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (raw) {
    termios keyMode = saved;
    keyMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;
    raw = tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) == 0;
  }
  char key;
  while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::fputs("\n", stdout);
  std::fflush(stdout);
}
