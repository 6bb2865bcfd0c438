/*
 * Asks the standard descriptors themselves; a failed window size request gives width 0, for not
 * known.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/terminal.h"

bool standardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int standardErrorColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}
