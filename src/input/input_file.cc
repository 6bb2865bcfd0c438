/*
 * Reads a whole file into a growing buffer through one descriptor, and tells by device and inode
 * number whether a path leads to a given file.
 */
#include "input/input_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool readInputFile(const char* path, ByteBuffer& bytes, int& error, unsigned long long& device,
                   unsigned long long& inode) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    // Saved before close(), which may set errno itself.
    error = errno;
    ::close(fd);
    return false;
  }
  device = info.st_dev;
  inode = info.st_ino;
  bytes.clear();
  // One byte more than a regular file's size lets the read that finds the
  // end fit without growing the buffer.
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.reserve(static_cast<size_t>(info.st_size) + 1);
  }
  for (;;) {
    // The added 65536 gives even an empty buffer room; with no room read() would return 0, which
    // passes for the end of the file.
    if (bytes.capacity() == bytes.size()) bytes.reserve(bytes.size() * 2 + (1 << 16));
    size_t old = bytes.size();
    size_t room = bytes.capacity() - old;
    bytes.resize(bytes.capacity());
    ssize_t got = ::read(fd, bytes.data() + old, room);
    if (got < 0) {
      bytes.resize(old);
      // A signal interrupted the call before it took a byte, so the same read is tried again.
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return false;
    }
    bytes.resize(old + static_cast<size_t>(got));
    if (got == 0) break;
  }
  ::close(fd);
  return true;
}

bool isSameFile(const char* path, unsigned long long device, unsigned long long inode) {
  struct stat info;
  return stat(path, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}
