#include "platform/signals.h"

#include <csignal>

#include <signal.h>
#include <unistd.h>

#include "platform/signal_cleanup.h"

namespace {

// The asynchronous signals whose default action ends the process. The
// synchronous ones (a crash) are left alone: their handler could not trust
// the process's memory.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                  SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM};

// Runs on whichever thread the signal reached; only async-signal-safe calls.
void endBySignal(int signal) {
  removeUnfinishedOutput();
  restorePausedTerminal();
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void installSignalHandling() {
  std::signal(SIGXFSZ, SIG_IGN);

  struct sigaction handler = {};
  handler.sa_handler = endBySignal;
  // The handler's thread takes no second ending signal while it cleans up;
  // one on another thread runs the same steps again, which is harmless.
  sigemptyset(&handler.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&handler.sa_mask, signal);
  for (int signal : kEndingSignals) {
    struct sigaction before;
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &handler, nullptr);
  }
}
