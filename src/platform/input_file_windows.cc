#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <windows.h>

#include "platform/input_file.h"
#include "platform/internal/input_file_parts.h"
#include "platform/internal/input_watch.h"
#include "platform/internal/windows_calls.h"
#include "platform/memory_room.h"
#include "platform/test_knobs.h"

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
  return readWholePiece(to, n, offset,
                        [file](char* at, size_t room, unsigned long long from, size_t* got) {
                          OVERLAPPED where = {};
                          where.Offset = static_cast<DWORD>(from);
                          where.OffsetHigh = static_cast<DWORD>(from >> 32);
                          DWORD done = 0;
                          *got = 0;
                          if (!ReadFile(file, at, callBytes(room), &done, &where)) {
                            const Status failed = lastErrorStatus();
                            // The end of the file, which the loop takes as a shrunk file.
                            return failed.code() == ERROR_HANDLE_EOF ? Status() : failed;
                          }
                          *got = done;
                          return Status();
                        });
}

bool sizeAndTime(HANDLE file, unsigned long long& size, unsigned long long& written) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  written = (static_cast<unsigned long long>(info.ftLastWriteTime.dwHighDateTime) << 32) |
            info.ftLastWriteTime.dwLowDateTime;
  return true;
}

// No object may span more than half of the address space, which a file may
// well exceed in a 32-bit process.
constexpr unsigned long long kMostObjectBytes = SIZE_MAX / 2;

// A private view of a regular file: its pages are the file cache's until a
// byte is changed, and a change (line-end folding) copies only its page.
// Windows refuses to shrink a file while a view of it exists, so every
// byte of the view stays readable; but a write by another process shows
// through the pages not yet copied, which the size and time of last write
// tell afterwards. The view keeps a handle of its own to the file to ask
// them, since the caller closes its own once the bytes are in place.
class MappedView {
 public:
  MappedView() = default;
  ~MappedView() {
    watch_.reset();
    if (data_ != nullptr) UnmapViewOfFile(data_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
    if (file_ != nullptr) CloseHandle(file_);
  }
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  // Maps the first `size` bytes of `file`, whose last write was at
  // `written`; false where the system cannot (a file system without
  // mappings, a full address space).
  bool map(HANDLE file, size_t size, unsigned long long written) {
    size_ = size;
    written_ = written;
    const HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, file, process, &file_, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      file_ = nullptr;
      return false;
    }
    // The mapping's size is the view's, not the file's at this moment: a
    // file grown meanwhile fails the check later like any other change.
    const unsigned long long wide = size;
    mapping_ = CreateFileMappingW(file_, nullptr, PAGE_WRITECOPY, static_cast<DWORD>(wide >> 32),
                                  static_cast<DWORD>(wide), nullptr);
    if (mapping_ == nullptr) return false;
    data_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_COPY, 0, 0, size));
    if (data_ == nullptr) return false;
    watch_ = std::make_unique<InputWatch>([this] { return unchanged(); });
    return true;
  }
  char* data() const { return data_; }
  size_t size() const { return size_; }

  bool unchanged() const {
    unsigned long long size = 0, written = 0;
    return sizeAndTime(file_, size, written) && size == size_ && written == written_;
  }

 private:
  HANDLE file_ = nullptr;
  HANDLE mapping_ = nullptr;
  char* data_ = nullptr;
  size_t size_ = 0;
  unsigned long long written_ = 0;
  std::unique_ptr<InputWatch> watch_;
};

// Maps a regular file of `size` bytes into `bytes`; false, touching
// nothing, where the system cannot map it and the caller must read it.
bool mapRegular(HANDLE file, unsigned long long size, InputBytes& bytes) {
  // A page of a view that the system cannot read (a network share that
  // went away) raises an exception that would end the process, where a
  // read fails with a reason: files on a share are read.
  FILE_REMOTE_PROTOCOL_INFO remote;
  if (GetFileInformationByHandleEx(file, FileRemoteProtocolInfo, &remote, sizeof remote)) {
    return false;
  }
  unsigned long long sizeBefore = 0, writtenBefore = 0;
  if (size > kMostObjectBytes || !sizeAndTime(file, sizeBefore, writtenBefore)) return false;
  auto view = std::make_shared<MappedView>();
  if (!view->map(file, static_cast<size_t>(size), writtenBefore)) return false;
  bytes.data = view->data();
  bytes.size = view->size();
  bytes.unchanged = [view] { return view->unchanged(); };
  bytes.owner = std::move(view);
  return true;
}

// A regular file: mapped where the system can map it, so that its bytes
// take no memory of the process's own, else read in pieces on the threads
// of `parallel`. It must look at the end of the run (mapped) or of the
// read as it did before: the same size and time of last write.
Status readRegular(HANDLE file, unsigned long long size, const ParallelRun& parallel,
                   InputBytes& bytes) {
  const bool mapped = !testKnobs().readInput && mapRegular(file, size, bytes);
  passTestGate(testKnobs().readGate);
  if (mapped) return Status();
  unsigned long long sizeBefore = 0, writtenBefore = 0;
  const unsigned long long limit = availableMemoryBytes();
  if (size > kMostObjectBytes) {
    bytes.available = std::min(limit, kMostObjectBytes);
    return Status::Error(kInputTooLarge);
  }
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
  return readInPieces(static_cast<size_t>(size), limit, parallel, read, unchanged, bytes);
}

// A pipe or a device.
Status readStream(HANDLE file, InputBytes& bytes) {
  return readToEnd(
      availableMemoryBytes(),
      [file](char* to, size_t room, size_t* got) {
        DWORD done = 0;
        *got = 0;
        if (!ReadFile(file, to, callBytes(room), &done, nullptr)) {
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

void passTestStep(const char*) {}

Status readInputFile(const char* path, const ParallelRun& parallel, InputBytes& bytes,
                     FileIdentity& identity) {
  HANDLE file = openToRead(path, false);
  if (file == INVALID_HANDLE_VALUE) return lastErrorStatus();
  // A pipe or a device has no identity to compare.
  if (!identify(file, identity)) identity = FileIdentity();
  LARGE_INTEGER size;
  const bool regular =
      GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0;
  Status read =
      regular ? readRegular(file, static_cast<unsigned long long>(size.QuadPart), parallel, bytes)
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

// A pipe's handle tells no file index, and an open of a pipe's name would
// take one of its instances: no two names are found to be one stream.
FileIdentity streamIdentityOf(const char*) { return FileIdentity(); }

FileIdentity standardInputStreamIdentity() { return FileIdentity(); }

Status isSameFile(const char* path, const FileIdentity& identity, bool* same) {
  *same = false;
  if (!identity.known()) return Status();
  HANDLE file = openToRead(path, true);
  if (file == INVALID_HANDLE_VALUE) {
    const Status failed = lastErrorStatus();
    // Nothing there, or nothing that opens as a file: the open for
    // writing tells what it is.
    switch (failed.code()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_PATHNAME:
      case ERROR_BAD_NETPATH:
      case ERROR_BAD_NET_NAME:
      case ERROR_DIRECTORY:
      case ERROR_FILENAME_EXCED_RANGE:
      case ERROR_INVALID_FUNCTION:
      case ERROR_INVALID_PARAMETER:
      case ERROR_NOT_SUPPORTED:
        return Status();
      default:
        return failed;
    }
  }
  FileIdentity found;
  *same = identify(file, found) && found.device == identity.device && found.inode == identity.inode;
  CloseHandle(file);
  return Status();
}
