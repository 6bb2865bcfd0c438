/*
 * Asks the kernel for the whole process's processor clock and resource usage; either function
 * gives 0 when its call fails.
 */
#include "platform/process_times.h"

#include <sys/resource.h>
#include <time.h>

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
