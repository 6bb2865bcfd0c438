#ifndef RELJOIN_PLATFORM_PATH_WALK_POSIX_H_
#define RELJOIN_PLATFORM_PATH_WALK_POSIX_H_

#include <string>

#include <sys/stat.h>

#include "platform/status.h"

// Looking a path up one name at a time, as opening it would, but from the
// folder descriptors that each step opened, so that no later step trusts a
// name looked up earlier. POSIX only; the input and the output file use it.

// Symbolic links followed on one path at most, as the kernel allows: one
// more fails with ELOOP.
inline constexpr int kMaxLinks = 40;

// A folder descriptor that closes itself.
class FolderHandle {
 public:
  FolderHandle() = default;
  explicit FolderHandle(int fd) : fd_(fd) {}
  ~FolderHandle() { reset(-1); }
  FolderHandle(FolderHandle&& other) noexcept : fd_(other.release()) {}
  FolderHandle& operator=(FolderHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;

  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd);

 private:
  int fd_ = -1;
};

// Where a path ends: the folder that holds its last name, and that name.
struct PathEnd {
  FolderHandle folder;
  std::string name;  // "." or ".." when the path names a folder that way
  // The last name is one of /proc's own links (such as /proc/self/fd/1,
  // which /dev/stdout leads to), which only the kernel can follow: its
  // text is no path. Links elsewhere are followed, so `name` is no link
  // when the walk ended.
  bool systemLink = false;
};

// True for a name that another user may have planted: in a sticky folder
// that every user may write to (such as /tmp), owned neither by this
// process's user nor by the folder's owner. The kernel's protected_symlinks,
// protected_fifos and protected_regular refuse such names where they are on;
// the program applies the same rule whatever the system's setting.
bool plantedByAnotherUser(const struct stat& folder, const struct stat& entry);

// True for a sticky folder that every user may write to, such as /tmp.
bool isSharedStickyFolder(const struct stat& folder);

// Walks `path` to its last name, following symbolic links (at most
// kMaxLinks) and refusing a planted one anywhere, folders included. Fails
// as opening `path` would: EACCES for a planted link, ELOOP for too many
// links, ENOENT, ENOTDIR and the like.
Status walkPath(const std::string& path, PathEnd& end);

#endif  // RELJOIN_PLATFORM_PATH_WALK_POSIX_H_
