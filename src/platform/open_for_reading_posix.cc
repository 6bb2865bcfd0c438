#include "platform/open_for_reading.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path_walk_posix.h"

namespace {

// True for an input in `folder` that its user may not read, though the
// system lets it: another user's FIFO or device there, a file with several
// links in another user's ground (perhaps that user's link to a file they
// could not read themselves), or what a link of theirs led to that is not
// their own.
bool refusedInput(const struct stat& folder, const struct stat& entry, const PathEnd& end) {
  const bool linkedInOthersGround =
      S_ISREG(entry.st_mode) && entry.st_nlink > 1 && isAnotherUsersGround(folder);
  return linkedInOthersGround || isForeignSpecialFile(folder, entry) || !end.allows(entry);
}

// Opens the last name of `end` into `*fd`, refusing what refusedInput()
// names: before the open, so that a refused FIFO is never opened, and after
// it, from the open file itself.
Status openLastName(const PathEnd& end, int* fd) {
  const int folder = end.folder.get();
  const char* name = end.name.c_str();
  struct stat holder;
  struct stat entry;
  if (fstat(folder, &holder) != 0) return Status::Error(errno);
  if (fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(entry.st_mode) &&
      refusedInput(holder, entry, end)) {
    return Status::Error(EACCES);
  }
  *fd = openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (*fd < 0) return Status::Error(errno);
  Status failed = fstat(*fd, &entry) != 0 ? Status::Error(errno) : Status();
  if (failed.ok() && refusedInput(holder, entry, end)) failed = Status::Error(EACCES);
  if (!failed.ok()) {
    ::close(*fd);
    *fd = -1;
    return failed;
  }
  return Status();
}

}  // namespace

Status openForReading(const char* path, int* fd) {
  *fd = -1;
  // A link can take the last name's place between the walk and the open;
  // O_NOFOLLOW fails that open, and the walk starts again from the top.
  for (int attempt = 0; attempt < kMaxLinks; ++attempt) {
    PathEnd end;
    if (Status walked = walkPath(path, end); !walked.ok()) return walked;
    if (end.systemLink) {
      *fd = openat(end.folder.get(), end.name.c_str(), O_RDONLY | O_CLOEXEC);
      return *fd >= 0 ? Status() : Status::Error(errno);
    }
    const Status opened = openLastName(end, fd);
    if (opened.code() != ELOOP) return opened;
  }
  return Status::Error(ELOOP);
}
