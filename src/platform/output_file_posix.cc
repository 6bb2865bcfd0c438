#include "platform/output_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/xattr.h>
#endif

#include "platform/console.h"
#include "platform/internal/new_name.h"
#include "platform/internal/path_walk_posix.h"
#include "platform/internal/signal_cleanup.h"

namespace {

#ifdef __linux__

// Calls `get` (a flistxattr or fgetxattr on a buffer) until the buffer is
// large enough, as the attribute may grow between asking its size and
// reading it.
template <typename Get>
Status readGrowing(std::vector<char>& buffer, Get get) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t got = get(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<size_t>(got));
      return Status();
    }
    if (errno != ERANGE) return Status::Error(errno);
    const ssize_t needed = get(nullptr, 0);
    if (needed < 0) return Status::Error(errno);
    buffer.resize(static_cast<size_t>(needed) + 256);
  }
  return Status::Error(ERANGE);
}

// Copies every extended attribute of the open file `from` to the open file
// `to`: user notes, security labels, and POSIX ACLs, which Linux keeps as
// the attributes system.posix_acl_access and system.posix_acl_default.
// Succeeds when all were copied (or `from` has none, or its file system
// keeps none); when one could not be, `to` may hold some of them. POSIX
// only; a system without extended attributes has nothing to copy.
Status copyExtendedAttributes(int from, int to) {
  std::vector<char> names(4096);
  const Status listed =
      readGrowing(names, [&](char* data, size_t size) { return flistxattr(from, data, size); });
  if (!listed.ok()) return listed.code() == ENOTSUP ? Status() : listed;
  std::vector<char> value(4096);
  for (size_t at = 0; at < names.size();) {
    const char* name = &names[at];
    at += std::strlen(name) + 1;
    value.resize(value.capacity());
    const Status read = readGrowing(
        value, [&](char* data, size_t size) { return fgetxattr(from, name, data, size); });
    if (!read.ok()) {
      // Gone since the list was read: nothing to keep.
      if (read.code() == ENODATA) continue;
      return read;
    }
    // A new file often has some already, as the same security label: those
    // need no setting, which an ordinary user might not be allowed.
    std::vector<char> present(value.size() + 1);
    const ssize_t has = fgetxattr(to, name, present.data(), present.size());
    if (has == static_cast<ssize_t>(value.size()) &&
        std::equal(value.begin(), value.end(), present.begin())) {
      continue;
    }
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return Status::Error(errno);
  }
  return Status();
}

#else

Status copyExtendedAttributes(int, int) { return Status(); }

#endif

// The new file's name while it has one, and the folder that holds it, for
// the signal handler, which may only read plain memory. Both are set before
// gNamed is.
char gNewName[32];
std::atomic<int> gNewFolder{-1};
std::atomic<bool> gNamed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads gNamed");
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads gNewFolder");

Status lookAgain() { return Status::Error(kLookAgain); }

// Runs `create` on fresh hidden names in `folder` until one is free
// (internal/new_name.h), and gives its answer.
template <typename Create>
Status withNewName(int folder, Create create) {
  const auto pick = [folder] {
    const std::string name =
        freshNewName("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    std::memcpy(gNewName, name.c_str(), name.size() + 1);
    gNewFolder = folder;
    return Status();
  };
  return tryNewNames(gNamed, pick, create,
                     [](const Status& failed) { return failed.code() == EEXIST; });
}

// The answer of a call that gives 0 or -1 with errno set.
Status statusOf(int result) { return result == 0 ? Status() : Status::Error(errno); }

// Gives the new file `from` the name `to` of the old one in `folder`, and
// the old one the name `from`, at once; false, changing nothing, where the
// file system cannot (or `to` is gone). Renaming over the old file would do
// the same but for one cost: ext4 then writes the whole new file out to the
// disk before the rename returns, so that a crash of the system cannot
// leave an empty file where a full one stood (its auto_da_alloc), which
// makes a run that writes over its last output much slower than one that
// writes a new file. ext4 does no such thing for an exchange, and the old
// file is removed by its own call afterwards.
bool exchangeNames(int folder, const char* from, const char* to) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  return renameat2(folder, from, folder, to, RENAME_EXCHANGE) == 0;
#else
  (void)folder;
  (void)from;
  (void)to;
  return false;
#endif
}

// Removes the file named gNewName in `folder`, the output `output`'s,
// which the run no longer needs. One that stays is told on standard error,
// and the run goes on: its own answer does not depend on it.
void forgetNewName(int folder, const std::string& output) {
  if (unlinkat(folder, gNewName, 0) != 0 && errno != ENOENT) {
    warnNewNameLeft(gNewName, output, Status::Error(errno));
  }
  gNamed = false;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Puts in `*fd` an unnamed new file in `folder`. It can get a name later
// only through /proc, so without /proc there is none (EOPNOTSUPP).
Status createUnnamed(int folder, int* fd) {
#ifdef O_TMPFILE
  *fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (*fd < 0) return Status::Error(errno);
  if (access(descriptorPath(*fd).c_str(), F_OK) != 0) {
    ::close(*fd);
    *fd = -1;
    return Status::Error(EOPNOTSUPP);
  }
  return Status();
#else
  (void)folder;
  *fd = -1;
  return Status::Error(EOPNOTSUPP);
#endif
}

// Puts in `*fd` a new file in `folder` named gNewName.
Status createHidden(int folder, int* fd) {
  return withNewName(folder, [folder, fd] {
    *fd = openat(folder, gNewName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                 0600);
    return *fd < 0 ? Status::Error(errno) : Status();
  });
}

// True when making the new file failed with `made` for one of the reasons
// for which the output is written in place instead: no permission to
// create a file in the folder, or an owner, permission bits or extended
// attributes that the new file may not have. Any other reason (no space, no
// inodes, a quota, descriptors, memory, an I/O error) would fail the run
// later too, and writing in place would then cost the output its content.
bool mayWriteInPlaceInstead(const Status& made) {
  switch (made.code()) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
    case EINVAL:
    case E2BIG:
    case ERANGE:
      return true;
    default:
      return false;
  }
}

// Gives the new file of `fd` the owner, group and permission bits `perms`
// and, when `old` is given, the owner, group and extended attributes (ACLs
// among them) of the open file `oldFd`.
Status keepAttributes(int fd, mode_t perms, const struct stat* old, int oldFd) {
  struct stat now;
  if (fstat(fd, &now) != 0) return Status::Error(errno);
  if (old != nullptr && (now.st_uid != old->st_uid || now.st_gid != old->st_gid) &&
      fchown(fd, old->st_uid, old->st_gid) != 0) {
    return Status::Error(errno);
  }
  if ((now.st_mode & 07777) != perms && fchmod(fd, perms) != 0) return Status::Error(errno);
  // After the owner: a change of owner drops some attributes (file
  // capabilities) that the old file kept.
  return old != nullptr ? copyExtendedAttributes(oldFd, fd) : Status();
}

// Puts in `*fd` a new file in `folder`, for the output `output`, with
// permission bits `perms` and, when `old` is given, what keepAttributes()
// keeps of it: unnamed when `unnamed` and the file system allows, else
// named gNewName.
Status createNewFile(int folder, bool unnamed, mode_t perms, const struct stat* old, int oldFd,
                     const std::string& output, int* fd, bool& isUnnamed) {
  isUnnamed = unnamed && createUnnamed(folder, fd).ok();
  // Whatever stopped the unnamed file (a file system without them, say),
  // the named one gives the reason that counts.
  if (!isUnnamed) {
    if (Status made = createHidden(folder, fd); !made.ok()) return made;
  }
  const Status kept = keepAttributes(*fd, perms, old, oldFd);
  if (!kept.ok()) {
    ::close(*fd);
    *fd = -1;
    if (!isUnnamed) forgetNewName(folder, output);
  }
  return kept;
}

mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

bool openForWriting(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The standard stream (1 or 2) open for writing on the file that `info`
// describes, or -1.
int standardStreamOf(const struct stat& info) {
  for (int fd = 1; fd <= 2; ++fd) {
    struct stat stream;
    if (fstat(fd, &stream) == 0 && stream.st_dev == info.st_dev && stream.st_ino == info.st_ino &&
        openForWriting(fd)) {
      return fd;
    }
  }
  return -1;
}

// Puts in `*copy` a copy of `fd`, at 3 or above, which the output file may
// close.
Status copyOfDescriptor(int fd, int* copy) {
  *copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return *copy < 0 ? Status::Error(errno) : Status();
}

// True when the file open as `fd` is the root of a mount: a file bound over
// its name (mount --bind, as a container gets a file of its host). No file
// can be renamed over a mount, so such an output is written in place, as a
// device is, rather than failing at the very end. Systems without the
// answer (Linux before 5.8) say false.
bool isMountRoot(int fd) {
#ifdef STATX_ATTR_MOUNT_ROOT
  struct statx info;
  if (statx(fd, "", AT_EMPTY_PATH, 0, &info) != 0) return false;
  return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  (void)fd;
  return false;
#endif
}

}  // namespace

// What the output file keeps on POSIX besides its descriptor, and the
// steps of open() once the output's folder is open.
struct OutputFile::System {
  explicit System(OutputFile& out) : out_(out) {}

  Status openAt(PathEnd& end);
  Status refuseForeign(const struct stat& folder, const struct stat& entry,
                       const PathEnd& end) const;
  bool isTheInput(const struct stat& entry) const;
  Status openNew(PathEnd& end);
  Status openSystemLink(PathEnd& end);
  // The process's own descriptor `own`, copied, written at its position.
  Status openOwnDescriptor(int own);
  Status replaceOrWriteInPlace(int fd, const struct stat& now, const struct stat& holder,
                               PathEnd& end);
  Status writeInPlace(int fd);
  Status replaceWith(int fresh, bool isUnnamed, PathEnd& end);

  OutputFile& out_;
  int kept_ = -1;     // a second descriptor of an unnamed new file
  int folder_ = -1;   // the folder that holds the output, while replacing it
  std::string name_;  // the output's name in that folder
  std::string path_;  // the output as open() was given it, for messages
};

OutputFile::OutputFile(bool unnamed)
    : unnamed_(unnamed), system_(std::make_unique<System>(*this)) {}

OutputFile::~OutputFile() { discard(); }

void removeUnfinishedOutput() {
  if (gNamed.load()) unlinkat(gNewFolder.load(), gNewName, 0);
}

Status OutputFile::open(const std::string& path, const std::vector<FileIdentity>& inputs) {
  inputs_ = inputs;
  system_->path_ = path;
  // A name that ends with '/' is a folder, which the plain open refuses
  // without writing anything.
  if (path.empty() || path.back() == '/') return openInPlace(path);
  // Each try decides from what it opened; one whose name changed under it
  // (another process renaming files in the folder) tries again.
  for (int attempt = 0; attempt < 100; ++attempt) {
    PathEnd end;
    if (Status walked = walkPath(path, end); !walked.ok()) return walked;
    if (end.name == "." || end.name == "..") return Status::Error(EISDIR);
    Status opened = end.systemLink ? system_->openSystemLink(end) : system_->openAt(end);
    if (opened.code() != kLookAgain) return opened;
  }
  return Status::Error(EAGAIN);
}

bool OutputFile::System::isTheInput(const struct stat& entry) const {
  return out_.isAnInput(entry.st_dev, entry.st_ino);
}

Status OutputFile::System::refuseForeign(const struct stat& folder, const struct stat& entry,
                                         const PathEnd& end) const {
  // Another user's file or FIFO in a shared sticky folder may be a trap:
  // writing it could hand the output to them or overwrite what a link of
  // theirs points to. So may their FIFO or device in any folder of theirs,
  // or what a link of theirs led to that is not their own.
  const bool planted =
      (S_ISREG(entry.st_mode) || S_ISFIFO(entry.st_mode)) && plantedByAnotherUser(folder, entry);
  if (planted || isForeignSpecialFile(folder, entry) || !end.allows(entry)) {
    return Status::Error(EACCES);
  }
  return Status();
}

Status OutputFile::System::openSystemLink(PathEnd& end) {
  // /dev/stdout, /dev/fd/N and /proc/self/fd/N: the caller's own open
  // descriptor, written at its position, as a shell's redirection is.
  const int own = ownDescriptorNamed(end);
  if (own >= 0) return openOwnDescriptor(own);
  // Another process's descriptor, or a link of /proc such as cwd: only the
  // kernel can follow it, to whatever it opens.
  const char* name = end.name.c_str();
  int fd = openat(end.folder.get(), name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENXIO)
    fd = openat(end.folder.get(), name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Status::Error(errno);
  return writeInPlace(fd);
}

Status OutputFile::openStandardOutput(const std::vector<FileIdentity>& inputs) {
  inputs_ = inputs;
  return system_->openOwnDescriptor(STDOUT_FILENO);
}

Status OutputFile::System::openOwnDescriptor(int own) {
  if (Status missing = missingStandardStream(own); !missing.ok()) return missing;
  struct stat info;
  if (fstat(own, &info) != 0) return Status::Error(errno);
  if (isTheInput(info)) return Status::Error(kOutputIsTheInput);
  if (!openForWriting(own)) return Status::Error(EBADF);
  Status copied = copyOfDescriptor(own, &out_.fd_);
  if (copied.ok()) out_.mode_ = Mode::kInPlace;
  return copied;
}

Status OutputFile::System::openAt(PathEnd& end) {
  const int folder = end.folder.get();
  const char* name = end.name.c_str();
  struct stat holder;
  struct stat seen;
  if (fstat(folder, &holder) != 0) return Status::Error(errno);
  if (fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? openNew(end) : Status::Error(errno);
  }
  if (S_ISLNK(seen.st_mode)) return lookAgain();
  // Checked before the open too, so that a refused FIFO or device is never
  // opened at all.
  if (isTheInput(seen)) return Status::Error(kOutputIsTheInput);
  if (Status refused = refuseForeign(holder, seen, end); !refused.ok()) return refused;
  // O_NONBLOCK until the file is known: opening a FIFO would wait for a
  // reader. O_NOFOLLOW: a link put in its place since fstatat fails here.
  int fd = openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENXIO && S_ISFIFO(seen.st_mode)) {
    // A FIFO of the user's own with no reader yet: wait for one, as writing
    // to a FIFO does.
    fd = openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  }
  if (fd < 0) return errno == ELOOP || errno == ENOENT ? lookAgain() : Status::Error(errno);
  struct stat now;
  if (fstat(fd, &now) != 0 || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino) {
    ::close(fd);
    return lookAgain();
  }
  // Decided again from the open file itself: the inode number that the
  // name had may belong to another file by now.
  Status refused = isTheInput(now) ? Status::Error(kOutputIsTheInput) : Status();
  if (refused.ok()) refused = refuseForeign(holder, now, end);
  const int flags = refused.ok() ? fcntl(fd, F_GETFL) : 0;
  if (refused.ok() && (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    refused = Status::Error(errno);
  }
  if (!refused.ok()) {
    ::close(fd);
    return refused;
  }
  return replaceOrWriteInPlace(fd, now, holder, end);
}

Status OutputFile::System::replaceOrWriteInPlace(int fd, const struct stat& now,
                                                 const struct stat& holder, PathEnd& end) {
  // A second hard link in another user's ground may be that user's link to
  // a file they could never write themselves: that file is left alone, and
  // the name gets a new file of its own.
  const bool linkedInOthersGround = now.st_nlink > 1 && isAnotherUsersGround(holder);
  if (!S_ISREG(now.st_mode) || isMountRoot(fd) || (now.st_nlink > 1 && !linkedInOthersGround) ||
      standardStreamOf(now) >= 0) {
    return writeInPlace(fd);
  }
  bool isUnnamed = false;
  int fresh = -1;
  const Status made = createNewFile(end.folder.get(), out_.unnamed_, now.st_mode & 0777, &now, fd,
                                    path_, &fresh, isUnnamed);
  if (made.ok()) {
    ::close(fd);
    out_.overExisting_ = true;
    return replaceWith(fresh, isUnnamed, end);
  }
  if (mayWriteInPlaceInstead(made) && !linkedInOthersGround) return writeInPlace(fd);
  ::close(fd);
  return mayWriteInPlaceInstead(made) ? Status::Error(EACCES) : made;
}

Status OutputFile::System::openNew(PathEnd& end) {
  bool isUnnamed = false;
  int fresh = -1;
  const int folder = end.folder.get();
  const Status made = createNewFile(folder, out_.unnamed_, 0666 & ~currentUmask(), nullptr, -1,
                                    path_, &fresh, isUnnamed);
  if (made.ok()) return replaceWith(fresh, isUnnamed, end);
  if (!mayWriteInPlaceInstead(made)) return made;
  // No new file may be made beside it: create the output itself.
  const int fd = openat(folder, end.name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? lookAgain() : Status::Error(errno);
  out_.fd_ = fd;
  out_.mode_ = Mode::kInPlace;
  return Status();
}

Status OutputFile::System::writeInPlace(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const Status failed = Status::Error(errno);
    ::close(fd);
    return failed;
  }
  if (isTheInput(info)) {
    ::close(fd);
    return Status::Error(kOutputIsTheInput);
  }
  // The caller's standard output or error: written through that descriptor
  // at its position, so that nothing written there before is lost and the
  // console lines and the output come in the order written.
  if (const int stream = standardStreamOf(info); stream >= 0) {
    ::close(fd);
    Status copied = copyOfDescriptor(stream, &out_.fd_);
    if (copied.ok()) out_.mode_ = Mode::kInPlace;
    return copied;
  }
  if (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
    const Status failed = Status::Error(errno);
    ::close(fd);
    return failed;
  }
  out_.fd_ = fd;
  out_.mode_ = Mode::kInPlace;
  return Status();
}

Status OutputFile::System::replaceWith(int fresh, bool isUnnamed, PathEnd& end) {
  out_.fd_ = fresh;
  folder_ = end.folder.release();
  name_ = end.name;
  out_.mode_ = isUnnamed ? Mode::kUnnamed : Mode::kHidden;
  if (isUnnamed) {
    kept_ = fcntl(out_.fd_, F_DUPFD_CLOEXEC, 0);
    if (kept_ < 0) {
      const Status failed = Status::Error(errno);
      out_.discard();
      return failed;
    }
  }
  return Status();
}

Status OutputFile::putInPlace() {
  if (mode_ == Mode::kUnnamed) {
    const std::string from = descriptorPath(system_->kept_);
    const Status linked = withNewName(system_->folder_, [&] {
      return statusOf(
          linkat(AT_FDCWD, from.c_str(), system_->folder_, gNewName, AT_SYMLINK_FOLLOW));
    });
    if (!linked.ok()) return linked;
  }
  if (replaces()) {
    if (overExisting_ && exchangeNames(system_->folder_, gNewName, system_->name_.c_str())) {
      // The old file now has the new file's name, which the signal handler
      // removes until release() does, once commit() has said that the
      // output is in place: removing a large file takes a while.
      return Status();
    }
    if (renameat(system_->folder_, gNewName, system_->folder_, system_->name_.c_str()) != 0) {
      return Status::Error(errno);
    }
    gNamed = false;
  }
  return Status();
}

void OutputFile::release() {
  // After commit() too, where the old file is left under the new name.
  if (gNamed && system_->folder_ >= 0) forgetNewName(system_->folder_, system_->path_);
  if (system_->kept_ >= 0) ::close(system_->kept_);
  system_->kept_ = -1;
  if (system_->folder_ >= 0) ::close(system_->folder_);
  system_->folder_ = -1;
}
