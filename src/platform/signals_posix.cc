#include "platform/signals.h"

#include <csignal>
#include <vector>

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "platform/internal/signal_cleanup.h"
#include "platform/shown_line.h"

namespace {

// What each signal did before the handler took it over, to hand it back.
struct sigaction gBefore[NSIG];

// The signals whose default action ends the process, but for SIGXFSZ,
// which is ignored, and SIGKILL, which no handler sees. Each one that the
// handler can take removes the unfinished output first.
std::vector<int> endingSignals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
                              SIGTRAP, SIGABRT, SIGBUS,  SIGSEGV,   SIGFPE,  SIGILL};
#ifdef SIGIO
  signals.push_back(SIGIO);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
  return signals;
}

// A fault of the running code itself (not one sent by kill): returning from
// the handler runs the faulting instruction again, which then meets the
// action from before (the default, or a sanitizer's report).
bool raisedByAFault(int signal, const siginfo_t* info) {
  const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE ||
                     signal == SIGILL || signal == SIGTRAP || signal == SIGSYS;
  return fault && info != nullptr && info->si_code > 0;
}

// Runs on whichever thread the signal reached; only async-signal-safe calls.
void endBySignal(int signal, siginfo_t* info, void*) {
  removeUnfinishedOutput();
  restorePausedTerminal();
  eraseShownLineForEnding();
  sigaction(signal, &gBefore[signal], nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  if (raisedByAFault(signal, info)) return;
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void eraseShownLineForEnding() {
  beginEndingShownLine();
  // A draw on another thread finishes within a write to the terminal; one
  // that this very signal interrupted never will, so the wait is short.
  for (int waited = 0; waited < 100 && shownLineBeingDrawn(); ++waited) {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  size_t columns = takeShownLineForEnding();
  if (columns == 0) return;
  static const char kBlanks[] = "                                                                ";
  if (write(STDERR_FILENO, "\r", 1) != 1) return;
  while (columns > 0) {
    const size_t part = columns < sizeof kBlanks - 1 ? columns : sizeof kBlanks - 1;
    const ssize_t done = write(STDERR_FILENO, kBlanks, part);
    if (done <= 0) return;
    columns -= static_cast<size_t>(done);
  }
  if (write(STDERR_FILENO, "\r", 1) != 1) return;
}

void installSignalHandling() {
  std::signal(SIGXFSZ, SIG_IGN);

  const std::vector<int> signals = endingSignals();
  struct sigaction handler = {};
  handler.sa_sigaction = endBySignal;
  handler.sa_flags = SA_SIGINFO;
  // The handler's thread takes no second ending signal while it cleans up;
  // one on another thread runs the same steps again, which is harmless.
  sigemptyset(&handler.sa_mask);
  for (int signal : signals) sigaddset(&handler.sa_mask, signal);
  for (int signal : signals) {
    if (signal <= 0 || signal >= NSIG) continue;
    struct sigaction& before = gBefore[signal];
    if (sigaction(signal, nullptr, &before) != 0) continue;
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &handler, nullptr);
  }
}

void ignoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }
