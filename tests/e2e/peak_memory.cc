// peak_memory FILE PROGRAM [ARG...]: runs PROGRAM and writes to FILE the
// most memory it held at once, in KiB, as the system counted it; exits
// with PROGRAM's status (128 + N for signal N).
//
// A test cannot weigh its own child: a child starts with the test's pages
// and the system counts them as the child's. This small program, started
// afresh, holds almost nothing when it starts PROGRAM.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_memory FILE PROGRAM [ARG...]\n");
    return 125;
  }
  const pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) return 125;
  if (std::FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 125;
}
