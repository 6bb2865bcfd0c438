// What limits the process on POSIX: the memory it may still take, the
// processors it may run on, and the threads that its address space has
// room for. Linux tells them in the small files of /proc and /sys; on a
// system without them (not Linux, or a container that hides them) nothing
// is found and nothing fails.

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sched.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "platform/cpu_count.h"
#include "platform/internal/limits_text.h"
#include "platform/memory_budget.h"
#include "platform/memory_room.h"
#include "platform/test_knobs.h"
#include "platform/thread_room.h"

namespace {

// The whole text of a small system file; false when it cannot be read.
bool readSystemFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char chunk[4096];
  // The files are a few lines long; the bound keeps a strange mount from
  // holding the run.
  while (text.size() < (size_t{1} << 20)) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(fd);
      return got == 0;
    }
    text.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

// The folders of the cgroups that hold the process for `controller`
// ("memory", "cpu"), its own first, then those above it, leaving out the
// ones that the mount does not show; `unified` is set when they are cgroup
// v2's, whose files have other names than v1's.
struct CgroupFolders {
  std::vector<std::string> folders;
  bool unified = false;
};

CgroupFolders cgroupFoldersOf(const char* controller) {
  CgroupFolders found;
  std::string text;
  if (!readSystemFile("/proc/self/cgroup", text)) return found;
  const std::optional<CgroupPlace> place = cgroupPlace(text, controller);
  if (!place || !readSystemFile("/proc/self/mountinfo", text)) return found;
  const std::optional<CgroupMount> mount = cgroupMount(text, controller, place->unified);
  if (!mount) return found;
  found.unified = place->unified;
  for (const std::string& folder : cgroupFolders(*mount, place->path)) {
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      found.folders.push_back(folder);
    }
  }
  return found;
}

constexpr unsigned long long kNoLimit = ~0ull;

// The memory the system has available less its margin, and its whole
// memory.
MemoryRoom systemRoom() {
  MemoryRoom room;
  room.limit = MemoryLimit::kSystem;
  std::string meminfo;
  std::optional<unsigned long long> available;
  std::optional<unsigned long long> total;
  if (readSystemFile("/proc/meminfo", meminfo)) {
    available = kibLineBytes(meminfo, "MemAvailable");
    total = kibLineBytes(meminfo, "MemTotal");
  }
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (!available && pageSize > 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    if (pages > 0) available = static_cast<unsigned long long>(pages) * pageSize;
  }
  if (!total && pageSize > 0) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pages > 0) total = static_cast<unsigned long long>(pages) * pageSize;
  }
  if (!available) return MemoryRoom();
  room.limitBytes = total.value_or(0);
  room.bytes = roomPastMargin(*available, room.limitBytes / kSystemMarginDivisor);
  return room;
}

std::optional<unsigned long long> numberIn(const std::string& path) {
  std::string text;
  if (!readSystemFile(path, text)) return std::nullopt;
  return cgroupNumber(text);
}

// The lines of memory.stat that tell the file cache's pages, inactive and
// active. Dirty ones among them (the output on its way to the disk) count
// as well: the system writes them back when the cgroup needs their room.
constexpr const char* kV1FileLines[] = {"total_inactive_file", "total_active_file"};
constexpr const char* kV2FileLines[] = {"inactive_file", "active_file"};

// The memory cgroups do not move while a run lasts: found once.
const CgroupFolders& memoryCgroups() {
  static const CgroupFolders folders = cgroupFoldersOf("memory");
  return folders;
}

// The least room that the process's memory cgroup and those above it
// leave, a parent's limit binding its children too, each less its reserve.
MemoryRoom cgroupsRoom() {
  const CgroupFolders& cgroups = memoryCgroups();
  const char* limitFile = cgroups.unified ? "/memory.max" : "/memory.limit_in_bytes";
  const char* usageFile = cgroups.unified ? "/memory.current" : "/memory.usage_in_bytes";
  // The file cache's pages, which the system takes back before it kills;
  // the input's among them, whose loss the re-read watch sees.
  const char* const* lines = cgroups.unified ? kV2FileLines : kV1FileLines;
  MemoryRoom least;
  for (const std::string& folder : cgroups.folders) {
    std::string text;
    if (!readSystemFile(folder + limitFile, text)) continue;
    const std::optional<unsigned long long> limit = cgroupMemoryLimit(text);
    if (!limit) continue;
    const std::optional<unsigned long long> usage = numberIn(folder + usageFile);
    unsigned long long file = 0;
    if (readSystemFile(folder + "/memory.stat", text)) {
      file = statLine(text, lines[0]).value_or(0) + statLine(text, lines[1]).value_or(0);
    }
    const unsigned long long reserve =
        std::max(*limit / kCgroupReserveDivisor, kCgroupReserveLeast);
    const unsigned long long room =
        roomPastMargin(cgroupRoom(*limit, usage.value_or(0), file), reserve);
    if (room < least.bytes) least = MemoryRoom{room, MemoryLimit::kCgroup, *limit};
  }
  return least;
}

MemoryRoom least(const MemoryRoom& a, const MemoryRoom& b) { return b.bytes < a.bytes ? b : a; }

}  // namespace

MemoryRoom memoryRoom() {
  MemoryRoom room;
  if (testKnobs().memoryBytes != 0) {
    const unsigned long long taken = takenFromBudget();
    room = MemoryRoom{roomPastMargin(testKnobs().memoryBytes, taken), MemoryLimit::kSystem, 0};
    room.countsTaken = true;
    return room;
  }
  room = least(systemRoom(), cgroupsRoom());
  const unsigned long long addressSpace = addressSpaceRoomBytes();
  if (addressSpace < room.bytes) {
    struct rlimit limit;
    getrlimit(RLIMIT_AS, &limit);
    room = MemoryRoom{addressSpace, MemoryLimit::kAddressSpace, limit.rlim_cur};
  }
  return room;
}

unsigned long long availableMemoryBytes() { return memoryRoom().bytes; }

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

namespace {

// The processors that the CPU quotas of the process's cgroup and of those
// above it amount to, the least of them; 0 where none has a quota.
int quotaProcessors() {
  const CgroupFolders cgroups = cgroupFoldersOf("cpu");
  int least = 0;
  for (const std::string& folder : cgroups.folders) {
    std::optional<int> n;
    std::string quota;
    std::string period;
    if (cgroups.unified) {
      if (readSystemFile(folder + "/cpu.max", quota)) n = cpuMaxProcessors(quota);
    } else if (readSystemFile(folder + "/cpu.cfs_quota_us", quota) &&
               readSystemFile(folder + "/cpu.cfs_period_us", period)) {
      n = cfsQuotaProcessors(quota, period);
    }
    if (n && (least == 0 || *n < least)) least = *n;
  }
  return least;
}

int affinityProcessors() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace

int usableProcessors() {
  const int processors = affinityProcessors();
  const int quota = quotaProcessors();
  return quota > 0 && quota < processors ? quota : processors;
}

namespace {

// The address space that a new thread's stack takes.
unsigned long long stackBytes() {
  unsigned long long bytes = 8ull << 20;
#ifdef __GLIBC__
  pthread_attr_t defaults;
  if (pthread_getattr_default_np(&defaults) == 0) {
    size_t size = 0;
    if (pthread_attr_getstacksize(&defaults, &size) == 0 && size > 0) bytes = size;
    pthread_attr_destroy(&defaults);
  }
#endif
  return bytes;
}

}  // namespace

int threadsWithinAddressSpace(int threads) {
  const unsigned long long room = addressSpaceRoomBytes();
  if (room == ~0ull || threads <= 1) return threads < 1 ? 1 : threads;
  const unsigned long long quarter = room / 4;
  const unsigned long long stacks = quarter / stackBytes();
  if (stacks < static_cast<unsigned long long>(threads)) {
    threads = stacks < 1 ? 1 : static_cast<int>(stacks);
  }
#ifdef __GLIBC__
  // An arena is reserved as twice its 64 MiB, so that it can be aligned.
  unsigned long long arenas = quarter / (128ull << 20);
  if (arenas < 1) arenas = 1;
  if (arenas > static_cast<unsigned long long>(threads)) arenas = static_cast<unsigned>(threads);
  mallopt(M_ARENA_MAX, static_cast<int>(arenas));
#endif
  return threads;
}
