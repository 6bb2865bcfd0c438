#include <algorithm>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/cgroup_files_posix.h"
#include "platform/limits_text.h"
#include "platform/memory_room.h"
#include "platform/test_knobs.h"

namespace {

constexpr unsigned long long kNoLimit = ~0ull;

unsigned long long systemAvailable() {
  std::string meminfo;
  if (readSystemFile("/proc/meminfo", meminfo)) {
    if (const std::optional<unsigned long long> bytes = kibLineBytes(meminfo, "MemAvailable")) {
      return *bytes;
    }
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
  }
  return kNoLimit;
}

std::optional<unsigned long long> numberIn(const std::string& path) {
  std::string text;
  if (!readSystemFile(path, text)) return std::nullopt;
  return cgroupNumber(text);
}

unsigned long long cgroupsRoomWhole() {
  const CgroupFolders cgroups = cgroupFoldersOf("memory");
  const char* limitFile = cgroups.unified ? "/memory.max" : "/memory.limit_in_bytes";
  const char* usageFile = cgroups.unified ? "/memory.current" : "/memory.usage_in_bytes";
  const char* inactiveLine = cgroups.unified ? "inactive_file" : "total_inactive_file";
  unsigned long long room = kNoLimit;
  for (const std::string& folder : cgroups.folders) {
    std::string text;
    if (!readSystemFile(folder + limitFile, text)) continue;
    const std::optional<unsigned long long> limit = cgroupMemoryLimit(text);
    if (!limit) continue;
    const std::optional<unsigned long long> usage = numberIn(folder + usageFile);
    std::optional<unsigned long long> inactive;
    if (readSystemFile(folder + "/memory.stat", text)) inactive = statLine(text, inactiveLine);
    room = std::min(room, cgroupRoom(*limit, usage.value_or(0), inactive.value_or(0)));
  }
  return room;
}

// The least room that the process's memory cgroup and those above it
// leave, a parent's limit binding its children too, less what a run needs
// beside its large blocks (its threads' stacks and heaps, the output on its
// way to the disk), which the large blocks' budget does not count: a sixteenth,
// and at least 8 MiB.
unsigned long long cgroupsRoom() {
  const unsigned long long room = cgroupsRoomWhole();
  if (room == kNoLimit) return room;
  const unsigned long long reserve = std::max(room / 16, 8ull << 20);
  return room > reserve ? room - reserve : 0;
}

}  // namespace

unsigned long long availableMemoryBytes() {
  if (testKnobs().memoryBytes != 0) return testKnobs().memoryBytes;
  return std::min({systemAvailable(), addressSpaceRoomBytes(), cgroupsRoom()});
}

unsigned long long roomBeforeKillBytes() { return cgroupsRoom(); }

// What the process has mapped counts: its code, its libraries, its threads'
// stacks and heaps.
unsigned long long addressSpaceRoomBytes() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kNoLimit;
  const unsigned long long most = limit.rlim_cur;
  std::string status;
  if (!readSystemFile("/proc/self/status", status)) return most;
  const std::optional<unsigned long long> mapped = kibLineBytes(status, "VmSize");
  if (!mapped) return most;
  return most > *mapped ? most - *mapped : 0;
}
