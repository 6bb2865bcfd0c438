/*
 * Finds the folders that hold the process's limits by way of two /proc files: the first gives the
 * cgroup's path, the second where its hierarchy is mounted. The two together give candidate
 * folders, and those that exist on disk are kept. A step that fails before then returns no
 * folders.
 */
#include "platform/cgroup_files_posix.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/limits_text.h"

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
      // After a failed read `text` holds whatever came before it, so callers must go by the
      // answer.
      return got == 0;
    }
    text.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  // Reached when the bound ends the loop: the text, less than one chunk past 1 MiB, counts as
  // read.
  return true;
}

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
