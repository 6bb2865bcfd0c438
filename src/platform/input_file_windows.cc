#include <windows.h>

#include <memory>
#include <utility>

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

}  // namespace

bool readInputFile(const char* path, InputBytes& input, int& error, unsigned long long& device,
                   unsigned long long& inode) {
  auto buffer = std::make_shared<ByteBuffer>();
  ByteBuffer& bytes = *buffer;
  HANDLE file = openToRead(path, false);
  if (file == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(GetLastError());
    return false;
  }
  // A pipe or a device has no identity to compare.
  if (!identify(file, device, inode)) device = inode = 0;
  bytes.clear();
  LARGE_INTEGER size;
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    bytes.reserve(static_cast<size_t>(size.QuadPart) + 1);
  }
  for (;;) {
    if (bytes.capacity() == bytes.size()) bytes.reserve(bytes.size() * 2 + (1 << 16));
    size_t old = bytes.size();
    size_t room = bytes.capacity() - old;
    // ReadFile counts in 32 bits.
    DWORD chunk = room > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(room);
    bytes.resize(bytes.capacity());
    DWORD got = 0;
    if (!ReadFile(file, &bytes[old], chunk, &got, nullptr)) {
      DWORD why = GetLastError();
      bytes.resize(old);
      // A pipe whose writer has gone is at its end.
      if (why == ERROR_BROKEN_PIPE) break;
      error = static_cast<int>(why);
      CloseHandle(file);
      return false;
    }
    bytes.resize(old + got);
    if (got == 0) break;
  }
  CloseHandle(file);
  input.data = bytes.data();
  input.size = bytes.size();
  input.owner = std::move(buffer);
  return true;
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
