#include "platform/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/signal_cleanup.h"

namespace {

// The name of the new file while it has one, for the signal handler, which
// may only read plain memory. The name is complete before gNamed is set.
char gNewName[PATH_MAX];
std::atomic<bool> gNamed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads gNamed");

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A link that another user may have planted: in a sticky folder that every
// user may write to (/tmp), owned neither by this process nor by the
// folder's owner. The kernel's protected_symlinks refuses such links where
// it is on; since the links are followed here by hand, the same rule is
// applied whatever the system's setting.
bool plantedLink(const std::string& path, const struct stat& link) {
  struct stat folder;
  if (stat(folderOf(path).c_str(), &folder) != 0) return true;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && link.st_uid != geteuid() && link.st_uid != folder.st_uid;
}

// Follows symbolic links from `path` as opening it would, up to the name
// that is no link (which need not exist). False with `error` set when the
// links cannot be followed to their end (0), or must not be (EACCES).
bool followLinks(std::string& path, int& error) {
  error = 0;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    if (plantedLink(path, info)) {
      error = EACCES;
      return false;
    }
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return false;
    const std::string to(target, static_cast<size_t>(n));
    path = to[0] == '/' ? to : folderOf(path) + "/" + to;
  }
  return false;
}

// Puts a fresh hidden name in `folder` into gNewName; false when it would be
// too long.
bool pickNewName(const std::string& folder) {
  static std::minstd_rand random(std::random_device{}());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = folder + "/.reljoin-";
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  if (name.size() >= sizeof gNewName) return false;
  std::memcpy(gNewName, name.c_str(), name.size() + 1);
  return true;
}

// Runs `create` on fresh hidden names in `folder` until one is free. gNamed
// is set before each try, so that a signal never misses a file that the try
// made. Returns what `create` gave: its result, or -1 with errno set.
template <typename Create>
int withNewName(const std::string& folder, Create create) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!pickNewName(folder)) {
      errno = ENAMETOOLONG;
      return -1;
    }
    gNamed = true;
    const int result = create();
    if (result >= 0) return result;
    const int error = errno;
    gNamed = false;
    errno = error;
    if (error != EEXIST) return -1;
  }
  return -1;
}

std::string descriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed new file in `folder`, or -1. It can get a name later only
// through /proc, so without /proc there is none.
int createUnnamed(const std::string& folder) {
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0 && access(descriptorPath(fd).c_str(), F_OK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)folder;
  return -1;
#endif
}

int createHidden(const std::string& folder) {
  return withNewName(folder, [] {
    return ::open(gNewName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  });
}

// A new file in `folder` with permission bits `perms` and, when `old` is
// given, its owner and group: unnamed when `unnamed` and the file system
// allows, else named in gNewName. Returns its descriptor, or -1 when no such
// file can be made.
int createNewFile(const std::string& folder, bool unnamed, mode_t perms, const struct stat* old,
                  bool& isUnnamed) {
  int fd = unnamed ? createUnnamed(folder) : -1;
  isUnnamed = fd >= 0;
  if (fd < 0) fd = createHidden(folder);
  if (fd < 0) return -1;
  struct stat now;
  bool kept = fstat(fd, &now) == 0;
  if (kept && old != nullptr && (now.st_uid != old->st_uid || now.st_gid != old->st_gid)) {
    kept = fchown(fd, old->st_uid, old->st_gid) == 0;
  }
  if (kept && (now.st_mode & 07777) != perms) kept = fchmod(fd, perms) == 0;
  if (!kept) {
    ::close(fd);
    if (!isUnnamed) {
      unlink(gNewName);
      gNamed = false;
    }
    return -1;
  }
  return fd;
}

mode_t currentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

}  // namespace

void removeUnfinishedOutput() {
  if (gNamed.load()) unlink(gNewName);
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::openInPlace(const std::string& path) {
  int error = 0;
  fd_ = openOutputFile(path.c_str(), error);
  if (fd_ < 0) return error;
  mode_ = Mode::kInPlace;
  return 0;
}

int OutputFile::open(const std::string& path) {
  target_ = path;
  if (path.empty() || path.back() == '/') return openInPlace(path);
  int linkError = 0;
  if (!followLinks(target_, linkError)) return linkError != 0 ? linkError : openInPlace(path);

  bool isUnnamed = false;
  struct stat old;
  if (stat(target_.c_str(), &old) != 0) {
    if (errno != ENOENT) return openInPlace(path);
    fd_ = createNewFile(folderOf(target_), unnamed_, 0666 & ~currentUmask(), nullptr, isUnnamed);
  } else {
    if (!S_ISREG(old.st_mode) || old.st_nlink != 1) return openInPlace(path);
    // Only a file that the run may write is replaced, and opening it gives
    // the error that writing it in place would.
    const int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno;
    if (fstat(fd, &old) == 0 && S_ISREG(old.st_mode) && old.st_nlink == 1) {
      fd_ = createNewFile(folderOf(target_), unnamed_, old.st_mode & 0777, &old, isUnnamed);
    }
    if (fd_ < 0) {
      if (ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
      }
      fd_ = fd;
      mode_ = Mode::kInPlace;
      return 0;
    }
    ::close(fd);
  }
  if (fd_ < 0) return openInPlace(path);
  mode_ = isUnnamed ? Mode::kUnnamed : Mode::kHidden;
  if (isUnnamed) {
    kept_ = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (kept_ < 0) {
      ::close(fd_);
      fd_ = -1;
      mode_ = Mode::kClosed;
      return openInPlace(path);
    }
  }
  return 0;
}

int OutputFile::finish() {
  if (mode_ == Mode::kUnnamed) {
    const std::string from = descriptorPath(kept_);
    const int linked = withNewName(folderOf(target_), [&] {
      return linkat(AT_FDCWD, from.c_str(), AT_FDCWD, gNewName, AT_SYMLINK_FOLLOW);
    });
    if (linked != 0) {
      const int error = errno;
      discard();
      return error;
    }
  }
  if (mode_ == Mode::kUnnamed || mode_ == Mode::kHidden) {
    if (rename(gNewName, target_.c_str()) != 0) {
      const int error = errno;
      discard();
      return error;
    }
    gNamed = false;
  }
  if (kept_ >= 0) ::close(kept_);
  kept_ = -1;
  mode_ = Mode::kClosed;
  return 0;
}

void OutputFile::discard() {
  if (gNamed && (mode_ == Mode::kUnnamed || mode_ == Mode::kHidden)) {
    unlink(gNewName);
    gNamed = false;
  }
  if (kept_ >= 0) ::close(kept_);
  kept_ = -1;
  mode_ = Mode::kClosed;
}
