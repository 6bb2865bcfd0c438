/*
 * Wraps the POSIX file calls, turning errno into a Status before a later call can change it. The
 * caller holds the descriptor from openOutputFile() until closeFile(). Standard output goes
 * through the same write loop as files.
 */
#include "platform/internal/files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string systemErrorText(int error) { return std::strerror(error); }

Status openOutputFile(const char* path, int* fd) {
  *fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return *fd < 0 ? Status::Error(errno) : Status();
}

Status writeAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      // A signal interrupted the call before it wrote anything, so data and n still stand for the
      // same write.
      if (errno == EINTR) continue;
      return Status::Error(errno);
    }
    data += done;
    n -= static_cast<size_t>(done);
  }
  return Status();
}

Status writeStandardOutput(const char* data, size_t n) { return writeAll(STDOUT_FILENO, data, n); }

bool isTerminalFile(int fd) { return isatty(fd) == 1; }

long long regularFilePosition(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  // Moving by 0 bytes reports the position without changing it.
  const off_t at = lseek(fd, 0, SEEK_CUR);
  return at < 0 ? -1 : static_cast<long long>(at);
}

Status closeFile(int fd) { return ::close(fd) == 0 ? Status() : Status::Error(errno); }
