#include "input/input_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/huge_allocator.h"
#include "platform/open_for_reading.h"

namespace {

struct Mapping {
  Mapping(void* p, size_t n) : data(p), size(n) {}
  ~Mapping() { munmap(data, size); }
  void* data;
  size_t size;
};

// A private, writable mapping of the whole regular file `fd`; false when
// the system will not map it (the caller then reads it).
bool mapFile(int fd, size_t size, InputBytes& bytes) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (p == MAP_FAILED) return false;
  bytes.owner = std::make_shared<Mapping>(p, size);
  bytes.data = static_cast<char*>(p);
  bytes.size = size;
  return true;
}

bool readAll(int fd, size_t sizeHint, InputBytes& bytes, int& error) {
  auto buffer = std::make_shared<ByteBuffer>();
  // One byte more than a regular file's size lets the read that finds the
  // end fit without growing the buffer.
  if (sizeHint > 0) buffer->reserve(sizeHint + 1);
  for (;;) {
    if (buffer->capacity() == buffer->size()) buffer->reserve(buffer->size() * 2 + (1 << 16));
    size_t old = buffer->size();
    size_t room = buffer->capacity() - old;
    buffer->resize(buffer->capacity());
    ssize_t got = ::read(fd, &(*buffer)[old], room);
    if (got < 0) {
      buffer->resize(old);
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    buffer->resize(old + static_cast<size_t>(got));
    if (got == 0) break;
  }
  bytes.data = buffer->data();
  bytes.size = buffer->size();
  bytes.owner = std::move(buffer);
  return true;
}

}  // namespace

bool readInputFile(const char* path, InputBytes& bytes, int& error, unsigned long long& device,
                   unsigned long long& inode) {
  int fd = openForReading(path);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    error = errno;
    ::close(fd);
    return false;
  }
  device = info.st_dev;
  inode = info.st_ino;
  const bool regular = S_ISREG(info.st_mode) && info.st_size > 0;
  const size_t size = regular ? static_cast<size_t>(info.st_size) : 0;
  bool ok = (regular && mapFile(fd, size, bytes)) || readAll(fd, size, bytes, error);
  ::close(fd);
  return ok;
}

bool isSameFile(const char* path, unsigned long long device, unsigned long long inode) {
  struct stat info;
  return stat(path, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}
