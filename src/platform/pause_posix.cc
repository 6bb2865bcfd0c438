#include "platform/pause.h"

#include <atomic>
#include <cerrno>
#include <iostream>
#include <string>

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/internal/key_sequence.h"
#include "platform/internal/signal_cleanup.h"

namespace {

// The terminal's settings from before the pause, while it has changed them,
// and the key mode it set, for the signal handlers.
termios gSaved;
termios gKeyMode;
std::atomic<bool> gChanged{false};

bool inForeground() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground != -1 && foreground == getpgrp();
}

// Ctrl-Z: the shell that takes the terminal back gets it as it was, and
// `fg` gets key mode again. A stop that does not happen (a process group
// with no shell to continue it) comes straight back here.
void stopWithTerminalRestored(int) {
  const int saved = errno;
  if (gChanged.load()) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction mine;
  sigaction(SIGTSTP, &byDefault, &mine);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &mine, nullptr);
  if (gChanged.load() && inForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &gKeyMode);
  errno = saved;
}

// `fg` after a stop of any kind (or `bg`, then a read that stopped the
// process): key mode again, once the terminal is the process's.
void continueInKeyMode(int) {
  const int saved = errno;
  if (gChanged.load() && inForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &gKeyMode);
  errno = saved;
}

// Handlers for Ctrl-Z and `fg` while the pause waits; the ones from before
// come back afterwards. A stop signal that the caller ignores stays ignored.
class JobControlDuringPause {
 public:
  JobControlDuringPause() {
    struct sigaction handler = {};
    sigemptyset(&handler.sa_mask);
    handler.sa_handler = stopWithTerminalRestored;
    tstp_ = install(SIGTSTP, handler);
    handler.sa_handler = continueInKeyMode;
    cont_ = install(SIGCONT, handler);
  }
  ~JobControlDuringPause() {
    if (tstp_) sigaction(SIGTSTP, &tstpBefore_, nullptr);
    if (cont_) sigaction(SIGCONT, &contBefore_, nullptr);
  }
  JobControlDuringPause(const JobControlDuringPause&) = delete;
  JobControlDuringPause& operator=(const JobControlDuringPause&) = delete;

 private:
  bool install(int signal, const struct sigaction& handler) {
    struct sigaction& before = signal == SIGTSTP ? tstpBefore_ : contBefore_;
    if (sigaction(signal, nullptr, &before) != 0) return false;
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) return false;
    return sigaction(signal, &handler, nullptr) == 0;
  }

  struct sigaction tstpBefore_ = {};
  struct sigaction contBefore_ = {};
  bool tstp_ = false;
  bool cont_ = false;
};

// Ctrl-C while the pause waits: the output file is complete by then, so
// the interrupt ends the wait as a key would, and the run with status 0,
// rather than with the status that says the output is as it was. It may
// reach any thread of the process, so the handler ends the process itself.
void endPauseByInterrupt(int) {
  restorePausedTerminal();
  const ssize_t ended = write(STDOUT_FILENO, "\n", 1);
  static_cast<void>(ended);
  _exit(0);
}

// The handler above while the pause waits; the one from before comes back
// afterwards. An interrupt that the caller ignores stays ignored.
class InterruptDuringPause {
 public:
  InterruptDuringPause() {
    if (sigaction(SIGINT, nullptr, &before_) != 0) return;
    if (!(before_.sa_flags & SA_SIGINFO) && before_.sa_handler == SIG_IGN) return;
    struct sigaction handler = {};
    sigemptyset(&handler.sa_mask);
    handler.sa_handler = endPauseByInterrupt;
    set_ = sigaction(SIGINT, &handler, nullptr) == 0;
  }
  ~InterruptDuringPause() {
    if (set_) sigaction(SIGINT, &before_, nullptr);
  }
  InterruptDuringPause(const InterruptDuringPause&) = delete;
  InterruptDuringPause& operator=(const InterruptDuringPause&) = delete;

 private:
  struct sigaction before_ = {};
  bool set_ = false;
};

bool someoneCanSee() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && inForeground(); }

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

// Sets key mode, and keeps it in gKeyMode for `fg`. The signal handlers
// take no Ctrl-Z or `fg` while gKeyMode changes.
bool setKeyMode(const termios& from, cc_t minimum, cc_t tenths) {
  termios keyMode = from;
  keyMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  keyMode.c_cc[VMIN] = minimum;
  keyMode.c_cc[VTIME] = tenths;
  sigset_t jobControl;
  sigset_t before;
  sigemptyset(&jobControl);
  sigaddset(&jobControl, SIGTSTP);
  sigaddset(&jobControl, SIGCONT);
  sigprocmask(SIG_BLOCK, &jobControl, &before);
  gKeyMode = keyMode;
  const bool set = tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) == 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return set;
}

}  // namespace

void restorePausedTerminal() {
  if (gChanged.load()) tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
}

void pauseForKey(const char* prompt) {
  if (!someoneCanSee()) return;
  JobControlDuringPause jobControl;
  InterruptDuringPause interrupt;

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
  std::cout << prompt << std::flush;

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
