#include <algorithm>
#include <memory>
#include <vector>

#include <windows.h>

#include "platform/input_file.h"
#include "platform/input_file_parts.h"
#include "platform/last_error_windows.h"
#include "platform/memory_room.h"
#include "platform/test_knobs.h"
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

bool identify(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode =
      (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// Reads `n` bytes at `offset` into `to`; fails with kInputChanged when the
// file ends before them.
Status readPiece(HANDLE file, char* to, size_t n, unsigned long long offset) {
  while (n > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const DWORD chunk = n > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(n);
    if (!ReadFile(file, to, chunk, &got, &at)) {
      const Status failed = lastErrorStatus();
      if (failed.code() == ERROR_HANDLE_EOF) return Status::Error(kInputChanged);
      return failed;
    }
    if (got == 0) return Status::Error(kInputChanged);
    to += got;
    n -= got;
    offset += got;
  }
  return Status();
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
Status readRegular(HANDLE file, size_t size, const ParallelRun& parallel, InputBytes& bytes) {
  unsigned long long sizeBefore = 0, writtenBefore = 0;
  const unsigned long long limit = availableMemoryBytes();
  if (size <= limit && !sizeAndTime(file, sizeBefore, writtenBefore)) {
    return lastErrorStatus();
  }
  const auto read = [file](char* to, size_t n, size_t offset) {
    return readPiece(file, to, n, offset);
  };
  const auto unchanged = [&] {
    unsigned long long sizeAfter = 0, writtenAfter = 0;
    return sizeAndTime(file, sizeAfter, writtenAfter) && sizeAfter == size &&
           writtenAfter == writtenBefore;
  };
  return readInPieces(size, limit, parallel, read, unchanged, bytes);
}

// A pipe or a device.
Status readStream(HANDLE file, InputBytes& bytes) {
  return readToEnd(
      availableMemoryBytes(),
      [file](char* to, size_t room, size_t* got) {
        // ReadFile counts in 32 bits.
        const DWORD chunk = room > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(room);
        DWORD done = 0;
        *got = 0;
        if (!ReadFile(file, to, chunk, &done, nullptr)) {
          const Status failed = lastErrorStatus();
          // A pipe whose writer has gone is at its end.
          return failed.code() == ERROR_BROKEN_PIPE ? Status() : failed;
        }
        *got = done;
        return Status();
      },
      bytes);
}

}  // namespace

void passTestGate(const char*) {}

Status readInputFile(const char* path, const ParallelRun& parallel, InputBytes& bytes,
                     FileIdentity& identity) {
  HANDLE file = openToRead(path, false);
  if (file == INVALID_HANDLE_VALUE) return lastErrorStatus();
  // A pipe or a device has no identity to compare.
  if (!identify(file, identity)) identity = FileIdentity();
  LARGE_INTEGER size;
  const bool regular =
      GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0;
  Status read = regular ? readRegular(file, static_cast<size_t>(size.QuadPart), parallel, bytes)
                        : readStream(file, bytes);
  CloseHandle(file);
  return read;
}

Status readStandardInput(InputBytes& bytes, FileIdentity& identity) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  // A process started without standard input reads it as empty.
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return Status();
  if (GetFileType(in) != FILE_TYPE_DISK || !identify(in, identity)) identity = FileIdentity();
  return readStream(in, bytes);
}

bool isSameFile(const char* path, const FileIdentity& identity) {
  if (identity.device == 0 && identity.inode == 0) return false;
  HANDLE file = openToRead(path, true);
  if (file == INVALID_HANDLE_VALUE) return false;
  FileIdentity found;
  const bool same =
      identify(file, found) && found.device == identity.device && found.inode == identity.inode;
  CloseHandle(file);
  return same;
}
