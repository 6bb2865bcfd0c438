#include <algorithm>
#include <memory>
#include <vector>

#include <windows.h>

#include "input/input_file.h"
#include "model/huge_allocator.h"
#include "platform/windows_text.h"
#include "test_knobs.h"

namespace {

// Opens `path` to read it, or, with `identifyOnly`, just to ask what file it
// is, which works for folders too and never waits for a lock.
HANDLE openToRead(const char* path, bool identifyOnly) {
  return CreateFileW(widePath(path).c_str(), identifyOnly ? 0 : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     identifyOnly ? FILE_FLAG_BACKUP_SEMANTICS : FILE_FLAG_SEQUENTIAL_SCAN,
                     nullptr);
}

bool identify(HANDLE file, unsigned long long& volume, unsigned long long& index) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  volume = info.dwVolumeSerialNumber;
  index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// Memory of the process's own for `size` bytes, never initialised.
struct OwnBytes {
  explicit OwnBytes(size_t n) : data(static_cast<char*>(hugeAllocate(n))), size(n) {}
  ~OwnBytes() { hugeDeallocate(data, size); }
  OwnBytes(const OwnBytes&) = delete;
  OwnBytes& operator=(const OwnBytes&) = delete;
  char* data;
  size_t size;
};

// Bytes of a regular file that one task reads.
constexpr size_t kPieceBytes = size_t{2} << 20;

// Reads `n` bytes at `offset` into `to`; 0, the system's error code, or
// kInputChanged when the file ends before them.
int readPiece(HANDLE file, char* to, size_t n, unsigned long long offset) {
  while (n > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD chunk = n > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(n);
    if (!ReadFile(file, to, chunk, &got, &at)) {
      const DWORD why = GetLastError();
      if (why == ERROR_HANDLE_EOF) return kInputChanged;
      return static_cast<int>(why);
    }
    if (got == 0) return kInputChanged;
    to += got;
    n -= got;
    offset += got;
  }
  return 0;
}

bool sizeAndTime(HANDLE file, unsigned long long& size, unsigned long long& written) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  written = (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
            info.ftLastWriteTime.dwLowDateTime;
  return true;
}

// A regular file, read in pieces on the threads of `parallel`; it must look
// after the read as it did before.
bool readRegular(HANDLE file, size_t size, InputBytes& bytes, int& error,
                 const ParallelRun& parallel) {
  if (size > availableMemoryBytes()) {
    bytes.available = availableMemoryBytes();
    error = kInputTooLarge;
    return false;
  }
  unsigned long long sizeBefore = 0, writtenBefore = 0;
  if (!sizeAndTime(file, sizeBefore, writtenBefore)) {
    error = static_cast<int>(GetLastError());
    return false;
  }
  auto buffer = std::make_shared<OwnBytes>(size);
  const size_t pieces = (size + kPieceBytes - 1) / kPieceBytes;
  std::vector<int> errors(pieces, 0);
  parallel(pieces, [&](size_t i) {
    const size_t offset = i * kPieceBytes;
    errors[i] =
        readPiece(file, buffer->data + offset, std::min(kPieceBytes, size - offset), offset);
  });
  for (int e : errors) {
    if (e != 0) {
      error = e;
      return false;
    }
  }
  unsigned long long sizeAfter = 0, writtenAfter = 0;
  if (!sizeAndTime(file, sizeAfter, writtenAfter) || sizeAfter != size ||
      writtenAfter != writtenBefore) {
    error = kInputChanged;
    return false;
  }
  bytes.data = buffer->data;
  bytes.size = size;
  bytes.owner = std::move(buffer);
  return true;
}

// A pipe or a device: read to its end, but never past the memory available.
bool readAll(HANDLE file, InputBytes& bytes, int& error) {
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
    // ReadFile counts in 32 bits.
    DWORD chunk = room > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(room);
    buffer->resize(old + chunk);
    DWORD got = 0;
    if (!ReadFile(file, &(*buffer)[old], chunk, &got, nullptr)) {
      DWORD why = GetLastError();
      buffer->resize(old);
      // A pipe whose writer has gone is at its end.
      if (why == ERROR_BROKEN_PIPE) break;
      error = static_cast<int>(why);
      return false;
    }
    buffer->resize(old + got);
    if (got == 0) break;
  }
  bytes.data = buffer->data();
  bytes.size = buffer->size();
  bytes.owner = std::move(buffer);
  return true;
}

}  // namespace

unsigned long long availableMemoryBytes() {
  if (testKnobs().memoryBytes != 0) return testKnobs().memoryBytes;
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return ~0ull;
  return status.ullAvailPhys;
}

bool readInputFile(const char* path, InputBytes& bytes, int& error, unsigned long long& device,
                   unsigned long long& inode, const ParallelRun& parallel) {
  HANDLE file = openToRead(path, false);
  if (file == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(GetLastError());
    return false;
  }
  // A pipe or a device has no identity to compare.
  if (!identify(file, device, inode)) device = inode = 0;
  LARGE_INTEGER size;
  const bool regular =
      GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0;
  const size_t known = regular ? static_cast<size_t>(size.QuadPart) : 0;
  const bool ok =
      regular ? readRegular(file, known, bytes, error, parallel) : readAll(file, bytes, error);
  CloseHandle(file);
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
  if (device == 0 && inode == 0) return false;
  HANDLE file = openToRead(path, true);
  if (file == INVALID_HANDLE_VALUE) return false;
  unsigned long long volume = 0;
  unsigned long long index = 0;
  bool same = identify(file, volume, index) && volume == device && index == inode;
  CloseHandle(file);
  return same;
}
