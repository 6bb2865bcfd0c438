#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include "platform/input_file.h"
#include "platform/internal/input_file_parts.h"
#include "platform/internal/mapped_file.h"
#include "platform/internal/path_walk_posix.h"
#include "platform/memory_room.h"
#include "platform/test_knobs.h"

namespace {

// Reads `n` bytes at `offset` into `to`. A file that ends before them has
// shrunk since its size was taken.
Status readPiece(int fd, char* to, size_t n, off_t offset) {
  return readWholePiece(to, n, static_cast<unsigned long long>(offset),
                        [fd](char* at, size_t room, unsigned long long from, size_t* got) {
                          for (;;) {
                            const ssize_t done = ::pread(fd, at, room, static_cast<off_t>(from));
                            if (done >= 0) {
                              *got = static_cast<size_t>(done);
                              return Status();
                            }
                            if (errno != EINTR) return Status::Error(errno);
                          }
                        });
}

// A regular file of `before.st_size` bytes: mapped where the system can map
// it, so that its bytes take no memory of the process's own, else read in
// pieces on the threads of `parallel`. The file must look at the end of
// the run (mapped) or of the read as it did before: the same size, nothing
// past it, the same time of modification.
Status readRegular(int fd, const struct stat& before, const ParallelRun& parallel,
                   InputBytes& bytes) {
  const bool mapped = !testKnobs().readInput && mapRegularFile(fd, before, bytes).ok();
  passTestGate(testKnobs().readGate);
  if (mapped) return Status();
  const size_t size = static_cast<size_t>(before.st_size);
  const auto read = [fd](char* to, size_t n, size_t offset) {
    return readPiece(fd, to, n, static_cast<off_t>(offset));
  };
  const auto unchanged = [fd, &before] { return stillAsBefore(fd, before); };
  return readInPieces(size, availableMemoryBytes(), parallel, read, unchanged, bytes);
}

// A pipe, a FIFO, a device, or a file whose size the system does not tell.
Status readStream(int fd, InputBytes& bytes) {
  return readToEnd(
      availableMemoryBytes(),
      [fd](char* to, size_t room, size_t* got) {
        for (;;) {
          const ssize_t n = ::read(fd, to, room);
          if (n >= 0) {
            *got = static_cast<size_t>(n);
            return Status();
          }
          if (errno != EINTR) return Status::Error(errno);
        }
      },
      bytes);
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A file of the kernel's own file systems whose bytes are made as it is
// read (/proc, /sys and their kin): its size is no size (a page, or 0),
// and it is read as a stream, as `cat` reads it.
bool madeWhenRead(int fd) {
#ifdef __linux__
  // The file systems' magic numbers, as <linux/magic.h> has them.
  constexpr unsigned long kMadeWhenRead[] = {
      0x9fa0,      // proc
      0x62656572,  // sysfs
      0x64626720,  // debugfs
      0x74726163,  // tracefs
      0x73636673,  // securityfs
      0x62656570,  // configfs
      0x27e0eb,    // cgroup
      0x63677270,  // cgroup2
  };
  struct statfs system;
  if (fstatfs(fd, &system) != 0) return false;
  for (unsigned long magic : kMadeWhenRead) {
    if (static_cast<unsigned long>(system.f_type) == magic) return true;
  }
#else
  (void)fd;
#endif
  return false;
}

}  // namespace

// Here rather than beside the mapping, which the browser's build has not:
// a file that is read is checked alike.
// The inode's time of change is no part of it: a new mode, owner or link, or
// a new file renamed over the old name, changes no byte of what was read.
bool stillAsBefore(int fd, const struct stat& before) {
  char past;
  struct stat after;
  return ::pread(fd, &past, 1, before.st_size) == 0 && fstat(fd, &after) == 0 &&
         after.st_size == before.st_size && sameTime(after.st_mtim, before.st_mtim);
}

void passTestGate(const char* gate) {
  if (*gate == '\0') return;
  char byte = 0;
  int fd = ::open(gate, O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (::write(fd, &byte, 1) != 1) byte = 1;
    ::close(fd);
  }
  fd = ::open(gate, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (::read(fd, &byte, 1) != 1) byte = 1;
    ::close(fd);
  }
}

void passTestStep(const char* step) {
  static std::atomic<bool> passed{false};
  const TestKnobs& knobs = testKnobs();
  if (*knobs.stepGate == '\0' || std::strcmp(step, knobs.gateStep) != 0) return;
  if (!passed.exchange(true)) passTestGate(knobs.stepGate);
}

Status readInputFile(const char* path, const ParallelRun& parallel, InputBytes& bytes,
                     FileIdentity& identity) {
  int fd = -1;
  if (Status opened = openForReading(path, &fd); !opened.ok()) return opened;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    const Status failed = Status::Error(errno);
    ::close(fd);
    return failed;
  }
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  const bool regular = S_ISREG(info.st_mode) && info.st_size > 0 && !madeWhenRead(fd);
  Status read = regular ? readRegular(fd, info, parallel, bytes) : readStream(fd, bytes);
  ::close(fd);
  return read;
}

Status readStandardInput(InputBytes& bytes, FileIdentity& identity) {
  struct stat info;
  if (fstat(STDIN_FILENO, &info) != 0) return Status::Error(errno);
  if (!S_ISCHR(info.st_mode)) {
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
  }
  return readStream(STDIN_FILENO, bytes);
}

namespace {

FileIdentity streamIdentity(const struct stat& info) {
  FileIdentity identity;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode)) {
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
  }
  return identity;
}

}  // namespace

FileIdentity streamIdentityOf(const char* path) {
  struct stat info;
  if (::stat(path, &info) != 0) return FileIdentity();
  return streamIdentity(info);
}

FileIdentity standardInputStreamIdentity() {
  struct stat info;
  if (fstat(STDIN_FILENO, &info) != 0) return FileIdentity();
  return streamIdentity(info);
}
