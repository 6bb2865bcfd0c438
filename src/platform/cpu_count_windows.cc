/*
 * Counts the set bits of the process's affinity mask, or takes the system's processor count when
 * the mask is unavailable or zero.
 */
#include "platform/cpu_count.h"

#include <windows.h>

int usableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int n = 0;
    // Each round clears the lowest set bit: 1011, 1010, 1000, 0 gives 3.
    for (; process != 0; process &= process - 1) ++n;
    return n;
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}
