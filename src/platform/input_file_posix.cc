#include "input/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/huge_allocator.h"
#include "platform/open_for_reading.h"
#include "test_knobs.h"

namespace {

// Bytes of a regular file that one task reads: large enough that a task
// costs nothing next to its copy, small enough that the threads share a
// file of a few megabytes.
constexpr size_t kPieceBytes = size_t{2} << 20;

// Memory of the process's own for `size` bytes, never initialised: the read
// into it is its first touch.
struct OwnBytes {
  explicit OwnBytes(size_t n) : data(static_cast<char*>(hugeAllocate(n))), size(n) {}
  ~OwnBytes() { hugeDeallocate(data, size); }
  OwnBytes(const OwnBytes&) = delete;
  OwnBytes& operator=(const OwnBytes&) = delete;
  char* data;
  size_t size;
};

// Reads `n` bytes at `offset` into `to`. A file that ends before them has
// shrunk since its size was taken.
int readPiece(int fd, char* to, size_t n, off_t offset) {
  while (n > 0) {
    ssize_t got = ::pread(fd, to, n, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return kInputChanged;
    to += got;
    n -= static_cast<size_t>(got);
    offset += got;
  }
  return 0;
}

// The tests' gate (test_knobs.h): tells the test that the size is taken
// and waits until it has changed the file.
void passReadGate() {
  const char* gate = testKnobs().readGate;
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

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A regular file of `before.st_size` bytes, read in pieces on the threads
// of `parallel`. The file must look after the read as it did before: the
// same size, nothing past it, the same time of change.
bool readRegular(int fd, const struct stat& before, InputBytes& bytes, int& error,
                 const ParallelRun& parallel) {
  const size_t size = static_cast<size_t>(before.st_size);
  if (size > availableMemoryBytes()) {
    bytes.available = availableMemoryBytes();
    error = kInputTooLarge;
    return false;
  }
  auto buffer = std::make_shared<OwnBytes>(size);
  passReadGate();
  const size_t pieces = (size + kPieceBytes - 1) / kPieceBytes;
  std::vector<int> errors(pieces, 0);
  parallel(pieces, [&](size_t i) {
    const size_t offset = i * kPieceBytes;
    errors[i] = readPiece(fd, buffer->data + offset, std::min(kPieceBytes, size - offset),
                          static_cast<off_t>(offset));
  });
  for (int e : errors) {
    if (e != 0) {
      error = e;
      return false;
    }
  }
  char past;
  struct stat after;
  if (::pread(fd, &past, 1, static_cast<off_t>(size)) != 0 || fstat(fd, &after) != 0 ||
      after.st_size != before.st_size || !sameTime(after.st_mtim, before.st_mtim)) {
    error = kInputChanged;
    return false;
  }
  bytes.data = buffer->data;
  bytes.size = size;
  bytes.owner = std::move(buffer);
  return true;
}

// A pipe, a FIFO, a device, or a file whose size the system does not tell:
// read to its end, but never past the memory available.
bool readStream(int fd, InputBytes& bytes, int& error) {
  const unsigned long long limit = availableMemoryBytes();
  auto buffer = std::make_shared<ByteBuffer>();
  for (;;) {
    if (buffer->size() > limit) {
      bytes.available = limit;
      error = kInputTooLarge;
      return false;
    }
    if (buffer->capacity() == buffer->size()) {
      // One byte past the limit tells that the input exceeds it.
      const unsigned long long most = limit == ~0ull ? limit : limit + 1;
      buffer->reserve(
          static_cast<size_t>(std::min<unsigned long long>(buffer->size() * 2 + (1 << 16), most)));
    }
    size_t old = buffer->size();
    size_t room = std::max<size_t>(buffer->capacity() - old, 1);
    buffer->resize(old + room);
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

unsigned long long memInfoAvailable() {
  FILE* info = std::fopen("/proc/meminfo", "re");
  if (info == nullptr) return 0;
  unsigned long long kib = 0;
  char line[256];
  while (std::fgets(line, sizeof line, info) != nullptr) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  }
  std::fclose(info);
  return kib * 1024;
}

}  // namespace

unsigned long long availableMemoryBytes() {
  if (testKnobs().memoryBytes != 0) return testKnobs().memoryBytes;
  if (unsigned long long bytes = memInfoAvailable()) return bytes;
  const long pages = sysconf(_SC_AVPHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
  }
  return ~0ull;
}

bool readInputFile(const char* path, InputBytes& bytes, int& error, unsigned long long& device,
                   unsigned long long& inode, const ParallelRun& parallel) {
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
  bool ok = regular ? readRegular(fd, info, bytes, error, parallel) : readStream(fd, bytes, error);
  ::close(fd);
  return ok;
}

bool readInputFile(const char* path, InputBytes& bytes, int& error, unsigned long long& device,
                   unsigned long long& inode) {
  return readInputFile(path, bytes, error, device, inode,
                       [](size_t n, const std::function<void(size_t)>& task) {
                         for (size_t i = 0; i < n; ++i) task(i);
                       });
}

bool isSameFile(const char* path, unsigned long long device, unsigned long long inode) {
  struct stat info;
  return stat(path, &info) == 0 && info.st_dev == device && info.st_ino == inode;
}
