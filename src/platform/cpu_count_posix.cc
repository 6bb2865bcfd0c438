#include "platform/cpu_count.h"

#include <string>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include "platform/cgroup_files_posix.h"
#include "platform/limits_text.h"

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
