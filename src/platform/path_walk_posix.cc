#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/internal/path_walk_posix.h"

#include "platform/console.h"

#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace {

// A descriptor that only names a folder: it needs no permission to read
// the folder, only to pass through it, as a lookup does.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Pushes the names of `path` onto `pending`, last name first, so that the
// back is the next name to look up. A path that ends with '/' names a
// folder, which "." keeps in mind.
void pushNames(const std::string& path, std::vector<std::string>& pending) {
  std::vector<std::string> names;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) names.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (!path.empty() && path.back() == '/') names.push_back(".");
  pending.insert(pending.end(), names.rbegin(), names.rend());
}

bool onProcFileSystem(int folder) {
#ifdef __linux__
  struct statfs info;
  constexpr long kProcMagic = 0x9fa0;
  return fstatfs(folder, &info) == 0 && static_cast<long>(info.f_type) == kProcMagic;
#else
  (void)folder;
  return false;
#endif
}

}  // namespace

void FolderHandle::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool isSharedStickyFolder(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

bool plantedByAnotherUser(const struct stat& folder, const struct stat& entry) {
  return isSharedStickyFolder(folder) && entry.st_uid != geteuid() && entry.st_uid != folder.st_uid;
}

bool isTrustedOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

bool isAnotherUsersGround(const struct stat& folder) {
  const bool groupMayWrite = (folder.st_mode & S_IWGRP) != 0 && folder.st_gid != getegid();
  return !isTrustedOwner(folder.st_uid) || (folder.st_mode & S_IWOTH) != 0 || groupMayWrite;
}

bool isForeignSpecialFile(const struct stat& folder, const struct stat& entry) {
  const bool special = S_ISFIFO(entry.st_mode) || S_ISCHR(entry.st_mode) || S_ISBLK(entry.st_mode);
  return special && !isTrustedOwner(entry.st_uid) && isAnotherUsersGround(folder);
}

namespace {

// A symbolic link of another user's, being followed: once the walk has used
// up the names that its text added (`pending` is back to `depth` names),
// what it reached must be `owner`'s.
// Times a link's name may change under the walk before it gives up with
// the reason that the last look gave.
constexpr int kMaxSwaps = 100;

struct OwnerBound {
  size_t depth;
  uid_t owner;
};

// Checks the bounds whose link ends with `reached`, the stat of what the
// walk reached with `left` names still pending, and drops them.
Status checkBounds(std::vector<OwnerBound>& bounds, size_t left, const struct stat& reached) {
  while (!bounds.empty() && bounds.back().depth == left) {
    if (reached.st_uid != bounds.back().owner) return Status::Error(EACCES);
    bounds.pop_back();
  }
  return Status();
}

Status checkBounds(std::vector<OwnerBound>& bounds, size_t left, int folder) {
  if (bounds.empty() || bounds.back().depth != left) return Status();
  struct stat reached;
  if (fstat(folder, &reached) != 0) return Status::Error(errno);
  return checkBounds(bounds, left, reached);
}

// The bounds left at the last name, which every link among them led to:
// handed to the caller, which opens that name, after a first check on
// `reached`, what the name stands for now.
Status boundLastName(const std::vector<OwnerBound>& bounds, const struct stat& reached,
                     PathEnd& end) {
  if (bounds.empty()) return Status();
  end.ownerBound = true;
  end.owner = bounds.front().owner;
  for (const OwnerBound& bound : bounds) {
    if (bound.owner != end.owner) return Status::Error(EACCES);
  }
  return end.allows(reached) ? Status() : Status::Error(EACCES);
}

}  // namespace

Status walkPath(const std::string& path, PathEnd& end) {
  if (path.empty()) return Status::Error(ENOENT);
  std::vector<std::string> pending;
  pushNames(path, pending);
  if (pending.empty()) pending.push_back(".");
  FolderHandle folder(::open(path[0] == '/' ? "/" : ".", kFolderFlags));
  if (folder.get() < 0) return Status::Error(errno);
  // Links nest: a link met while following another one ends no later.
  std::vector<OwnerBound> bounds;
  int links = 0;
  int swaps = 0;
  std::string lastName;
  while (!pending.empty()) {
    std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (name == "." && !last) {
      if (Status held = checkBounds(bounds, pending.size(), folder.get()); !held.ok()) return held;
      continue;
    }

    struct stat entry;
    if (fstatat(folder.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return Status::Error(errno);
      // A new file: the folder that will hold it is what a link led to.
      struct stat holder;
      if (fstat(folder.get(), &holder) != 0) return Status::Error(errno);
      if (Status held = boundLastName(bounds, holder, end); !held.ok()) return held;
      lastName = std::move(name);
      break;
    }
    if (S_ISLNK(entry.st_mode)) {
      if (++links > kMaxLinks) return Status::Error(ELOOP);
      struct stat holder;
      if (fstat(folder.get(), &holder) != 0) return Status::Error(errno);
      if (plantedByAnotherUser(holder, entry)) return Status::Error(EACCES);
      if (last && onProcFileSystem(folder.get())) {
        if (Status held = boundLastName(bounds, entry, end); !held.ok()) return held;
        end.systemLink = true;
        end.folder = std::move(folder);
        end.name = std::move(name);
        return Status();
      }
      char target[PATH_MAX];
      const ssize_t n = readlinkat(folder.get(), name.c_str(), target, sizeof target);
      if (n < 0 && errno == EINVAL && ++swaps < kMaxSwaps) {
        // No link any more: another process put something else in its
        // place since fstatat. The name is looked at again.
        --links;
        pending.push_back(std::move(name));
        continue;
      }
      if (n < 0) return Status::Error(errno);
      if (!isTrustedOwner(entry.st_uid) && isAnotherUsersGround(holder)) {
        bounds.push_back({pending.size(), entry.st_uid});
      }
      if (n == 0) return Status::Error(ENOENT);
      if (static_cast<size_t>(n) >= sizeof target) return Status::Error(ENAMETOOLONG);
      const std::string to(target, static_cast<size_t>(n));
      if (to[0] == '/') {
        folder.reset(::open("/", kFolderFlags));
        if (folder.get() < 0) return Status::Error(errno);
      }
      pushNames(to, pending);
      if (pending.empty()) pending.push_back(".");
      // A text of slashes alone adds no name: it leads to the root itself.
      if (Status held = checkBounds(bounds, pending.size(), folder.get()); !held.ok()) return held;
      continue;
    }
    if (last) {
      if (Status held = boundLastName(bounds, entry, end); !held.ok()) return held;
      lastName = std::move(name);
      break;
    }
    if (!S_ISDIR(entry.st_mode)) return Status::Error(ENOTDIR);
    // O_NOFOLLOW: a link put in the folder's place since fstatat fails here
    // instead of being followed unchecked.
    FolderHandle next(openat(folder.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (next.get() < 0) return Status::Error(errno);
    folder = std::move(next);
    if (Status held = checkBounds(bounds, pending.size(), folder.get()); !held.ok()) return held;
  }
  end.systemLink = false;
  end.folder = std::move(folder);
  end.name = std::move(lastName);
  return Status();
}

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

int ownDescriptorNamed(const PathEnd& end) {
  if (end.name.empty() || end.name.size() > 6) return -1;
  int n = 0;
  for (char c : end.name) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  struct stat folder;
  struct stat own;
  if (fstat(end.folder.get(), &folder) != 0 || stat("/proc/self/fd", &own) != 0) return -1;
  return folder.st_dev == own.st_dev && folder.st_ino == own.st_ino ? n : -1;
}

Status openForReading(const char* path, int* fd) {
  *fd = -1;
  // A link can take the last name's place between the walk and the open;
  // O_NOFOLLOW fails that open, and the walk starts again from the top.
  for (int attempt = 0; attempt < kMaxLinks; ++attempt) {
    PathEnd end;
    if (Status walked = walkPath(path, end); !walked.ok()) return walked;
    if (end.systemLink) {
      // A standard stream that the process was started without stands on
      // the null device, whose empty input is not the stream's.
      if (Status missing = missingStandardStream(ownDescriptorNamed(end)); !missing.ok()) {
        return missing;
      }
      *fd = openat(end.folder.get(), end.name.c_str(), O_RDONLY | O_CLOEXEC);
      return *fd >= 0 ? Status() : Status::Error(errno);
    }
    const Status opened = openLastName(end, fd);
    if (opened.code() != ELOOP) return opened;
  }
  return Status::Error(ELOOP);
}
