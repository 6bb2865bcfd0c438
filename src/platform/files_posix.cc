#include "platform/files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

std::string systemErrorText(int error) { return std::strerror(error); }

int openOutputFile(const char* path, int& error) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) error = errno;
  return fd;
}

bool writeAll(int fd, const char* data, size_t n, int& error) {
  while (n > 0) {
    ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

void startWriteOut(int fd, unsigned long long offset, unsigned long long bytes) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(bytes), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)bytes;
#endif
}

bool writeStandardOutput(const char* data, size_t n, int& error) {
  return writeAll(STDOUT_FILENO, data, n, error);
}

bool closeFile(int fd, int& error) {
  if (::close(fd) == 0) return true;
  error = errno;
  return false;
}
