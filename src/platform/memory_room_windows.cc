#include <windows.h>

#include "platform/memory_room.h"
#include "platform/test_knobs.h"

// A job object's memory limit makes allocations fail rather than end the
// process, so the physical memory available is the whole bound.
unsigned long long availableMemoryBytes() {
  if (testKnobs().memoryBytes != 0) return testKnobs().memoryBytes;
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return ~0ull;
  return status.ullAvailPhys;
}

unsigned long long roomBeforeKillBytes() { return ~0ull; }

unsigned long long addressSpaceRoomBytes() { return ~0ull; }
