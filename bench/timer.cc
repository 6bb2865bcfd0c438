// bench-timer: runs one command and measures it.
//
//   bench-timer RESULT_FILE TIMEOUT_SECONDS COMMAND [ARG...]
//
// Runs COMMAND (looked up in PATH) with the timer's standard streams and
// writes one line to RESULT_FILE: the wall time in microseconds, from just
// before the fork to the reaping of the command, and the peak resident memory
// in KiB of the largest process among the command and the descendants that
// it waited for (wait4's ru_maxrss). Measuring here rather than around
// /usr/bin/time keeps the start-up of the measuring tools out of the time,
// which matters for runs of a few milliseconds.
//
// Exit status: the command's, 128 + the signal when a signal ended it, 124
// when it ran longer than TIMEOUT_SECONDS (0: no limit; the command's whole
// process group is then killed), 125 when the timer itself fails, 127 when
// the command cannot be run. On SIGINT or SIGTERM the command's process
// group is killed too, so no stray process outlives an interrupted run.

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

volatile sig_atomic_t gotSignal = 0;

void onSignal(int sig) { gotSignal = sig; }

int fail(const char* what) {
  std::fprintf(stderr, "bench-timer: %s: %s\n", what, std::strerror(errno));
  return 125;
}

long long micros(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench-timer RESULT_FILE TIMEOUT_SECONDS COMMAND [ARG...]\n");
    return 125;
  }
  const char* resultPath = argv[1];
  char* end = nullptr;
  long timeoutSeconds = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || timeoutSeconds < 0) {
    std::fprintf(stderr, "bench-timer: bad timeout '%s'\n", argv[2]);
    return 125;
  }

  // No SA_RESTART: the signals must interrupt wait4.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = fork();
  if (pid < 0) return fail("fork");
  if (pid == 0) {
    setpgid(0, 0);
    signal(SIGALRM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    execvp(argv[3], argv + 3);
    std::fprintf(stderr, "bench-timer: cannot run '%s': %s\n", argv[3], std::strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so the group exists before any kill
  if (timeoutSeconds > 0) alarm(static_cast<unsigned>(timeoutSeconds));

  int status = 0;
  rusage usage;
  bool timedOut = false;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return fail("wait4");
    if (gotSignal != 0) {
      timedOut = gotSignal == SIGALRM;
      kill(-pid, SIGKILL);
      if (!timedOut) {
        waitpid(pid, nullptr, 0);
        return 128 + gotSignal;
      }
    }
  }
  timespec stop;
  clock_gettime(CLOCK_MONOTONIC, &stop);
  alarm(0);

  std::FILE* result = std::fopen(resultPath, "w");
  if (result == nullptr) return fail(resultPath);
  std::fprintf(result, "%lld %ld\n", micros(stop) - micros(start), usage.ru_maxrss);
  if (std::fclose(result) != 0) return fail(resultPath);

  if (timedOut) return 124;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
