#ifndef RELJOIN_PLATFORM_CGROUP_FILES_POSIX_H_
#define RELJOIN_PLATFORM_CGROUP_FILES_POSIX_H_

#include <string>
#include <vector>

// Reading the small files of /proc and /sys that tell the process's limits,
// for memory_room_posix.cc and cpu_count_posix.cc. On a system without them
// (not Linux, or a container that hides them) nothing is found and nothing
// fails.

// The whole text of a small system file; false when it cannot be read.
bool readSystemFile(const std::string& path, std::string& text);

// The folders of the cgroups that hold the process for `controller`
// ("memory", "cpu"), its own first, then those above it, leaving out the
// ones that the mount does not show; `unified` is set when they are cgroup
// v2's, whose files have other names than v1's.
struct CgroupFolders {
  std::vector<std::string> folders;
  bool unified = false;
};
CgroupFolders cgroupFoldersOf(const char* controller);

#endif  // RELJOIN_PLATFORM_CGROUP_FILES_POSIX_H_
