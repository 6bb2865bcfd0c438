#ifndef RELJOIN_PLATFORM_INTERNAL_PATH_WALK_POSIX_H_
#define RELJOIN_PLATFORM_INTERNAL_PATH_WALK_POSIX_H_

#include <string>

#include <sys/stat.h>

#include "platform/status.h"

// Looking a path up one name at a time, as opening it would, but from the
// folder descriptors that each step opened, so that no later step trusts a
// name looked up earlier. POSIX only; the input and the output file use it.
// openForReading() is the browser's too.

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
  // Set when a symbolic link of another user's led here: `name`, or the
  // new file made under it, must be owned by that user (`owner`).
  bool ownerBound = false;
  uid_t owner = 0;

  // True when `entry`, what `name` stands for now, may be used under the
  // rule above.
  bool allows(const struct stat& entry) const { return !ownerBound || entry.st_uid == owner; }
};

// True for a name that another user may have planted: in a sticky folder
// that every user may write to (such as /tmp), owned neither by this
// process's user nor by the folder's owner. The kernel's protected_symlinks,
// protected_fifos and protected_regular refuse such names where they are on;
// the program applies the same rule whatever the system's setting.
bool plantedByAnotherUser(const struct stat& folder, const struct stat& entry);

// True for a sticky folder that every user may write to, such as /tmp.
bool isSharedStickyFolder(const struct stat& folder);

// True for a folder that a user other than this process's and root controls:
// one owned by such a user, one that every user may write to, or one that a
// group other than this process's own may write to. What stands in it may
// have been put there by that user, as in a shared /tmp.
bool isAnotherUsersGround(const struct stat& folder);

// True for an owner whose names are trusted anywhere: this process's user
// and root.
bool isTrustedOwner(uid_t owner);

// True for a FIFO or a device in another user's ground, owned by someone
// other than this process's user and root: opening it could hand the run's
// bytes to that user, or wait for them.
bool isForeignSpecialFile(const struct stat& folder, const struct stat& entry);

// Walks `path` to its last name, following symbolic links (at most
// kMaxLinks) and refusing a planted one anywhere, folders included. A link
// that another user owns, in ground that user controls, is followed only to
// what that user owns (a folder, the last name, or the folder that is to
// hold a new last name): it cannot lead the run to a file of this user's or
// root's. Fails as opening `path` would: EACCES for a planted link or one
// that leads beyond its owner's own files, ELOOP for too many links,
// ENOENT, ENOTDIR and the like.
Status walkPath(const std::string& path, PathEnd& end);

// Opens `path` for reading, as open(2) with O_RDONLY | O_CLOEXEC would, but
// fails with EACCES, whatever the system's protected_* settings, where
// another user may have set a trap (above): a symbolic link
// that they planted in a shared sticky folder such as /tmp, or one of
// theirs in a folder they control that leads beyond their own files; and,
// in a folder they control, their FIFO or device, or a file with several
// links. Fails with the reason that console.h notes where `path` names a
// standard stream that the process was started without (/dev/stdin).
// Puts the descriptor in `*fd`. POSIX and the browser.
Status openForReading(const char* path, int* fd);

// The descriptor N that `end` names when its last name is N in this
// process's own /proc/self/fd (where /dev/stdin, /dev/stdout and /dev/fd/N
// lead), or -1 when it is no such name.
int ownDescriptorNamed(const PathEnd& end);

#endif  // RELJOIN_PLATFORM_INTERNAL_PATH_WALK_POSIX_H_
