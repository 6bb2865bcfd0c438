#include "platform/open_for_reading.h"

#include <cerrno>
#include <string>

#include <fcntl.h>

#include "platform/path_walk_posix.h"

Status openForReading(const char* path, int* fd) {
  *fd = -1;
  // A link can take the last name's place between the walk and the open;
  // O_NOFOLLOW fails that open, and the walk starts again from the top.
  for (int attempt = 0; attempt < kMaxLinks; ++attempt) {
    PathEnd end;
    if (Status walked = walkPath(path, end); !walked.ok()) return walked;
    const int noFollow = end.systemLink ? 0 : O_NOFOLLOW;
    *fd = openat(end.folder.get(), end.name.c_str(), O_RDONLY | O_CLOEXEC | noFollow);
    if (*fd >= 0) return Status();
    if (errno != ELOOP || end.systemLink) return Status::Error(errno);
  }
  return Status::Error(ELOOP);
}
