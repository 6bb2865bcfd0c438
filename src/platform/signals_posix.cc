#include "platform/signals.h"

#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include <limits.h>
#include <poll.h>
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

// abort() of the program's own (an assertion, a sanitizer's report): a
// failure of the program, whatever the output holds, which ends it as
// abort() always does.
bool abortOfItsOwn(int signal, const siginfo_t* info) {
  return signal == SIGABRT && info != nullptr && info->si_code <= 0 && info->si_pid == getpid();
}

// Once the output is complete (noteOutputComplete): the status to end with,
// and the line for standard error, with room at its end for the signal's
// number and the line end. Lock-free, for the handler.
std::atomic<int> gCompleteStatus{-1};
std::atomic<char*> gCompleteLine{nullptr};
std::atomic<size_t> gCompleteLineSize{0};
std::atomic<bool> gCompleteSaid{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<char*>::is_always_lock_free &&
                  std::atomic<size_t>::is_always_lock_free,
              "the signal handler reads these");

constexpr size_t kNumberRoom = 16;

// The line of noteOutputComplete(), once, where standard error can take it
// at once: a pipe that is full, perhaps with the very line whose write the
// signal interrupted, would hold the process here for as long as its
// reader waits.
void sayOutputComplete(int signal) {
  char* line = gCompleteLine.load();
  if (line == nullptr || gCompleteSaid.exchange(true)) return;
  size_t n = gCompleteLineSize.load();
  char digits[kNumberRoom];
  size_t count = 0;
  for (unsigned value = static_cast<unsigned>(signal); count == 0 || value > 0; value /= 10) {
    digits[count++] = static_cast<char>('0' + value % 10);
  }
  while (count > 0) line[n++] = digits[--count];
  line[n++] = '\n';
  // A pipe with room at all takes a line of PIPE_BUF bytes whole.
  struct pollfd err = {STDERR_FILENO, POLLOUT, 0};
  if (n > PIPE_BUF || poll(&err, 1, 0) != 1 || (err.revents & POLLOUT) == 0) return;
  const ssize_t written = write(STDERR_FILENO, line, n);
  static_cast<void>(written);
}

// Runs on whichever thread the signal reached; only async-signal-safe calls.
void endBySignal(int signal, siginfo_t* info, void*) {
  removeUnfinishedOutput();
  restorePausedTerminal();
  eraseShownLineForEnding();
  const int complete = gCompleteStatus.load();
  if (complete >= 0 && !raisedByAFault(signal, info) && !abortOfItsOwn(signal, info)) {
    sayOutputComplete(signal);
    _exit(complete);
  }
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

void noteOutputComplete(int status, const std::string& line) {
  std::signal(SIGPIPE, SIG_IGN);
  // Never destroyed, since a handler may read it until the process ends;
  // a later run in the same process (a test's) fills it again, and a
  // handler that comes meanwhile writes no line.
  static std::string* kept = new std::string;
  gCompleteLine.store(nullptr);
  *kept = line + "signal ";
  gCompleteLineSize.store(kept->size());
  kept->resize(kept->size() + kNumberRoom);
  gCompleteSaid.store(false);
  gCompleteLine.store(&(*kept)[0]);
  gCompleteStatus.store(status);
}
