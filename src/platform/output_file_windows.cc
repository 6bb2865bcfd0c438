#include <atomic>
#include <cwchar>
#include <memory>
#include <string>

#include <windows.h>

#include "platform/input_file.h"
#include "platform/internal/new_name.h"
#include "platform/internal/signal_cleanup.h"
#include "platform/internal/windows_calls.h"
#include "platform/output_file.h"

// A descriptor here is the file's handle as a number (see system_windows.cc).
// Windows has no unnamed files: the new file always has a hidden name.

namespace {

// The name of the new file while it has one, for the console event handler,
// which runs on a thread of its own. The name is complete before gNamed is
// set.
wchar_t gNewName[32768];
std::atomic<bool> gNamed{false};

// The folder part of `path`, ready to have a name appended.
std::wstring folderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash != std::wstring::npos) return path.substr(0, slash + 1);
  // "C:name" is relative to drive C's current folder.
  if (path.size() >= 2 && path[1] == L':') return path.substr(0, 2);
  return std::wstring();
}

// Puts in `*file` a new file in `folder` under a fresh name
// (internal/new_name.h). The handler may delete it while it is open.
Status createNewFile(const std::wstring& folder, HANDLE* file) {
  const auto pick = [&folder] {
    const std::string letters = freshNewName("abcdefghijklmnopqrstuvwxyz0123456789");
    const std::wstring name = folder + std::wstring(letters.begin(), letters.end()) + L".tmp";
    if (name.size() >= sizeof gNewName / sizeof(wchar_t)) {
      return Status::Error(ERROR_FILENAME_EXCED_RANGE);
    }
    std::wmemcpy(gNewName, name.c_str(), name.size() + 1);
    return Status();
  };
  const auto create = [file] {
    *file = CreateFileW(gNewName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return *file == INVALID_HANDLE_VALUE ? lastErrorStatus() : Status();
  };
  const auto taken = [](const Status& failed) {
    return failed.code() == ERROR_FILE_EXISTS || failed.code() == ERROR_ALREADY_EXISTS;
  };
  return tryNewNames(gNamed, pick, create, taken);
}

enum class Found { kNothing, kReplaceable, kOther };

// What the output is now: nothing, a plain file on a disk with one name,
// which a new file may take the place of (its attributes in `attributes`),
// or anything else, including a name that cannot be looked at.
Found inspect(const std::wstring& path, DWORD& attributes) {
  HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? Found::kNothing : Found::kOther;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool plain =
      GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
      !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
      info.nNumberOfLinks == 1;
  CloseHandle(file);
  if (!plain) return Found::kOther;
  attributes = info.dwFileAttributes;
  return Found::kReplaceable;
}

}  // namespace

// What the output file keeps on Windows besides its handle.
struct OutputFile::System {
  std::string target_;  // the output with symbolic links followed
};

OutputFile::OutputFile(bool unnamed) : unnamed_(unnamed), system_(std::make_unique<System>()) {}

OutputFile::~OutputFile() { discard(); }

void removeUnfinishedOutput() {
  if (gNamed.load()) DeleteFileW(gNewName);
}

Status OutputFile::open(const std::string& path, const std::vector<FileIdentity>& inputs) {
  inputs_ = inputs;
  system_->target_ = path;
  for (const FileIdentity& input : inputs_) {
    bool same = false;
    if (Status looked = isSameFile(path.c_str(), input, &same); !looked.ok()) return looked;
    if (same) return Status::Error(kOutputIsTheInput);
  }
  const std::wstring wide = widePath(path.c_str());
  if (wide.empty() || wide.back() == L'\\' || wide.back() == L'/') return openInPlace(path);
  DWORD attributes = 0;
  const Found found = inspect(wide, attributes);
  if (found == Found::kOther) return openInPlace(path);
  if (found == Found::kReplaceable) {
    // Only a file that the run may write is replaced, and opening it gives
    // the error that writing it in place would. Windows refuses to write a
    // read-only file whoever asks (Wine, run as root, would not).
    if (attributes & FILE_ATTRIBUTE_READONLY) return Status::Error(ERROR_ACCESS_DENIED);
    HANDLE old = CreateFileW(wide.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old == INVALID_HANDLE_VALUE) return lastErrorStatus();
    CloseHandle(old);
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  if (Status made = createNewFile(folderOf(wide), &file); !made.ok()) {
    // A folder where no new file may be made: the output is written in
    // place. Any other reason (a full disk, a quota, no handles left) would
    // fail the run later too, and writing in place would then cost the
    // output its content.
    if (made.code() == ERROR_ACCESS_DENIED || made.code() == ERROR_WRITE_PROTECT) {
      return openInPlace(path);
    }
    return made;
  }
  fd_ = HandleToLong(file);
  mode_ = Mode::kHidden;
  return Status();
}

Status OutputFile::openStandardOutput(const std::vector<FileIdentity>& inputs) {
  inputs_ = inputs;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return Status::Error(ERROR_INVALID_HANDLE);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(out, &info) &&
      isAnInput(
          info.dwVolumeSerialNumber,
          (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow)) {
    return Status::Error(kOutputIsTheInput);
  }
  // A copy of its own, which commit() closes while the stream stays open.
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return lastErrorStatus();
  }
  fd_ = HandleToLong(copy);
  mode_ = Mode::kInPlace;
  return Status();
}

Status OutputFile::putInPlace() {
  if (mode_ == Mode::kHidden) {
    const std::wstring target = widePath(system_->target_.c_str());
    // ReplaceFileW keeps the old file's attributes, security and creation
    // time; a new output simply takes its name.
    BOOL moved = ReplaceFileW(target.c_str(), gNewName, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                              nullptr, nullptr);
    if (!moved) moved = MoveFileExW(gNewName, target.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!moved) return lastErrorStatus();
    gNamed = false;
  }
  return Status();
}

void OutputFile::release() {
  if (gNamed && mode_ == Mode::kHidden) {
    // One that stays is told, and the run goes on: its own answer does not
    // depend on it.
    if (!DeleteFileW(gNewName) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      const Status failed = lastErrorStatus();
      const std::wstring name(gNewName);
      const size_t slash = name.find_last_of(L"\\/");
      const std::wstring base = slash == std::wstring::npos ? name : name.substr(slash + 1);
      warnNewNameLeft(consoleTextOf(base.c_str()),
                      consoleTextOf(widePath(system_->target_.c_str()).c_str()), failed);
    }
    gNamed = false;
  }
}
