#include <memory>

#include <windows.h>

#include "input/input_file.h"
#include "model/huge_allocator.h"
#include "platform/windows_text.h"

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

// A copy-on-write view of the whole file: writable, and what is written
// stays private to the process. False when the system will not map it (the
// caller then reads it).
bool mapFile(HANDLE file, size_t size, InputBytes& bytes) {
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
  if (mapping == nullptr) return false;
  void* view = MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, size);
  // The view keeps the mapping alive.
  CloseHandle(mapping);
  if (view == nullptr) return false;
  bytes.owner = std::shared_ptr<void>(view, [](void* p) { UnmapViewOfFile(p); });
  bytes.data = static_cast<char*>(view);
  bytes.size = size;
  return true;
}

bool readAll(HANDLE file, size_t sizeHint, InputBytes& bytes, int& error) {
  auto buffer = std::make_shared<ByteBuffer>();
  if (sizeHint > 0) buffer->reserve(sizeHint + 1);
  for (;;) {
    if (buffer->capacity() == buffer->size()) buffer->reserve(buffer->size() * 2 + (1 << 16));
    size_t old = buffer->size();
    size_t room = buffer->capacity() - old;
    // ReadFile counts in 32 bits.
    DWORD chunk = room > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(room);
    buffer->resize(buffer->capacity());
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

bool readInputFile(const char* path, InputBytes& bytes, int& error, unsigned long long& device,
                   unsigned long long& inode) {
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
  const bool ok = (regular && mapFile(file, known, bytes)) || readAll(file, known, bytes, error);
  CloseHandle(file);
  return ok;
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
