#include "platform/pause.h"

#include <atomic>
#include <cerrno>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

#include "platform/key_sequence.h"
#include "platform/signal_cleanup.h"

namespace {

// The terminal's settings from before the pause, while it has changed them,
// for the signal handler.
termios gSaved;
std::atomic<bool> gChanged{false};

bool someoneCanSee() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground != -1 && foreground == getpgrp();
}

// Reads one byte into `key`; false at end of input, on an error, or when
// the terminal's VTIME passed without a byte.
bool readByte(std::string& key) {
  char c;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got == 1) {
      key.push_back(c);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
}

bool setKeyMode(const termios& from, cc_t minimum, cc_t tenths) {
  termios keyMode = from;
  keyMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keyMode.c_cc[VMIN] = minimum;
  keyMode.c_cc[VTIME] = tenths;
  return tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) == 0;
}

}  // namespace

void restorePausedTerminal() {
  if (gChanged.load()) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
}

void pauseForKey() {
  if (!someoneCanSee()) return;

  // Key mode is on before the prompt shows, so a key pressed as soon as it
  // shows is neither echoed nor held for a line end.
  termios saved;
  bool changed = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (changed) {
    gSaved = saved;
    gChanged = true;
    changed = setKeyMode(saved, 1, 0);
    if (!changed) gChanged = false;
  }
  std::cout << "Press any key to continue . . . " << std::flush;

  std::string key;
  if (readByte(key) && changed && keyNeedsMoreBytes(key)) {
    // The rest of a key's bytes comes at once; a tenth of a second without
    // one ends the key (a lone ESC is the Escape key).
    if (setKeyMode(saved, 0, 1)) {
      while (keyNeedsMoreBytes(key) && readByte(key)) {
      }
    }
  }
  if (changed) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    gChanged = false;
  }
  std::cout << "\n" << std::flush;
}
