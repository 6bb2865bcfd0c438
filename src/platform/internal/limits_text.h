#ifndef RELJOIN_PLATFORM_INTERNAL_LIMITS_TEXT_H_
#define RELJOIN_PLATFORM_INTERNAL_LIMITS_TEXT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What Linux's files about a process's memory and processors say, taken
// from their text alone: the files are read elsewhere (limits_posix.cc), so
// that every shape of their text can be tried here without the system.

// A "NAME:   N kB" line of /proc/meminfo or /proc/self/status
// (MemAvailable, VmSize), in bytes; nullopt when no line names `name`.
std::optional<unsigned long long> kibLineBytes(std::string_view text, std::string_view name);

// Where /proc/self/cgroup puts the process for `controller` ("memory",
// "cpu"): the path of the cgroup v1 line that lists the controller, or else
// the path of the cgroup v2 line ("0::PATH"), with `unified` set.
struct CgroupPlace {
  std::string path;
  bool unified = false;
};
std::optional<CgroupPlace> cgroupPlace(std::string_view procSelfCgroup,
                                       std::string_view controller);

// Where a cgroup hierarchy is mounted, from /proc/self/mountinfo: the cgroup
// v1 hierarchy that holds `controller`, or with `unified` the cgroup v2 one.
// `root` is the cgroup that appears at `mountPoint`.
struct CgroupMount {
  std::string root;
  std::string mountPoint;
};
std::optional<CgroupMount> cgroupMount(std::string_view mountinfo, std::string_view controller,
                                       bool unified);

// The folders that may hold the files of the cgroup at `path` and of its
// parents, its own first, up to the hierarchy's top as mounted. A path that
// the mount does not show (a container that mounts its own cgroup as the
// top, without a cgroup namespace) also gives its place under the mount
// point, and the caller reads those that exist: a limit of the container
// and limits set inside it are both seen.
std::vector<std::string> cgroupFolders(const CgroupMount& mount, const std::string& path);

// A memory limit file's value (v2 memory.max, v1 memory.limit_in_bytes):
// nullopt for "max", for a number so large that it stands for no limit
// (v1 writes the largest page multiple below 2^63), and for anything that
// is no number.
std::optional<unsigned long long> cgroupMemoryLimit(std::string_view text);

// A whole number alone on its line (memory.current, memory.usage_in_bytes).
std::optional<unsigned long long> cgroupNumber(std::string_view text);

// The value of the line "NAME N" of a memory.stat file.
std::optional<unsigned long long> statLine(std::string_view stat, std::string_view name);

// What a memory cgroup still lets its processes take: its limit less what
// they use, where the file cache's pages count as free, since the system
// gives them back (written first, where they are dirty) before it kills.
unsigned long long cgroupRoom(unsigned long long limit, unsigned long long usage,
                              unsigned long long filePages);

// `room` less `margin`, 0 where the margin takes it all.
unsigned long long roomPastMargin(unsigned long long room, unsigned long long margin);

// The processors that a cgroup's CPU quota amounts to, rounded up, at least
// 1: from v2 cpu.max ("QUOTA PERIOD"; "max PERIOD" is no quota), or from
// v1 cpu.cfs_quota_us and cpu.cfs_period_us (a quota of -1 is none).
// nullopt for no quota and for text of any other shape.
std::optional<int> cpuMaxProcessors(std::string_view cpuMax);
std::optional<int> cfsQuotaProcessors(std::string_view quotaUs, std::string_view periodUs);

#endif  // RELJOIN_PLATFORM_INTERNAL_LIMITS_TEXT_H_
