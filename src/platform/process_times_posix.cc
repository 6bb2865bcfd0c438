#include "platform/process_times.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

double processCpuSeconds() {
  struct timespec t;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

unsigned long long peakMemoryBytes() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  // Linux counts it in KiB.
  return static_cast<unsigned long long>(usage.ru_maxrss) * 1024;
}

unsigned long long privateMemoryBytes() {
  // statm: size, resident, shared (file pages among them), ... in pages.
  // Read with plain calls: this runs every millisecond while stats are on.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  unsigned long long fields[3] = {0, 0, 0};
  const char* p = text;
  for (unsigned long long& field : fields) {
    while (*p == ' ') ++p;
    while (*p >= '0' && *p <= '9') field = field * 10 + static_cast<unsigned long long>(*p++ - '0');
  }
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || fields[1] < fields[2]) return 0;
  return (fields[1] - fields[2]) * static_cast<unsigned long long>(page);
}
