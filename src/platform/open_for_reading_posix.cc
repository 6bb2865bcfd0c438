#include "platform/open_for_reading.h"

#include <cerrno>
#include <string>

#include <fcntl.h>

#include "platform/path_walk_posix.h"

int openForReading(const char* path) {
  // A link can take the last name's place between the walk and the open;
  // O_NOFOLLOW fails that open, and the walk starts again from the top.
  for (int attempt = 0; attempt < kMaxLinks; ++attempt) {
    PathEnd end;
    if (const int error = walkPath(path, end)) {
      errno = error;
      return -1;
    }
    const int noFollow = end.systemLink ? 0 : O_NOFOLLOW;
    const int fd = openat(end.folder.get(), end.name.c_str(), O_RDONLY | O_CLOEXEC | noFollow);
    if (fd >= 0 || errno != ELOOP || end.systemLink) return fd;
  }
  errno = ELOOP;
  return -1;
}
