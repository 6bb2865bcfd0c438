#include "platform/process_times.h"

// The process counters live in kernel32 from Windows 7 on.
#define PSAPI_VERSION 2
#include <windows.h>

// psapi.h needs windows.h first.
#include <psapi.h>

double processCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // FILETIME counts 100 ns.
  return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

unsigned long long peakMemoryBytes() {
  PROCESS_MEMORY_COUNTERS counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
}

unsigned long long privateMemoryBytes() {
  // Wine fills only the short form of the counters and leaves PrivateUsage
  // as it was; PagefileUsage, the same commit charge from Windows 8 on,
  // stands in for it there.
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  if (!GetProcessMemoryInfo(GetCurrentProcess(),
                            reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters)) {
    return 0;
  }
  return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}
