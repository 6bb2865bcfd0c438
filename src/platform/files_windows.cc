/*
 * Does the file work through Win32 handles, carried as int descriptors and turned back into
 * handles in each function. Both file output and console text end in writeAll(), but console text
 * first gets its line ends changed in a copy. Failed file calls return the system's last error as
 * a Status.
 */
#include <windows.h>

#include "platform/files.h"
#include "platform/last_error_windows.h"
#include "platform/windows_text.h"

// A descriptor here is the file's handle as a number: Windows keeps the
// handles of a 64-bit process within 32 bits so that they convert this way.

std::string systemErrorText(int error) {
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // Without a system text the number itself is shown, and there is no buffer to free.
  if (n == 0 || text == nullptr) return "system error " + std::to_string(error);
  // The system's texts end in a line end of their own.
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
  // n leaves out the terminating null, so this index lies inside the buffer even when nothing was
  // trimmed.
  text[n] = L'\0';
  std::string shown = consoleTextOf(text);
  LocalFree(text);
  return shown;
}

Status openOutputFile(const char* path, int* fd) {
  // While the file is open, others may read, rename or delete it, but not open it for writing.
  HANDLE file =
      CreateFileW(widePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *fd = -1;
    return lastErrorStatus();
  }
  *fd = HandleToLong(file);
  return Status();
}

Status writeAll(int fd, const char* data, size_t n) {
  HANDLE file = LongToHandle(fd);
  while (n > 0) {
    // WriteFile counts in 32 bits.
    DWORD chunk = n > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(n);
    DWORD done = 0;
    if (!WriteFile(file, data, chunk, &done, nullptr)) {
      return lastErrorStatus();
    }
    data += done;
    // Counts what was really written, so a short write goes on from its end; 2.5 GiB takes at
    // least three calls.
    n -= done;
  }
  return Status();
}

Status writeStandardOutput(const char* data, size_t n) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return Status();
  std::string lines;
  // Room for one line feed in eight bytes; with more, the string grows.
  lines.reserve(n + n / 8);
  for (const char* p = data; p != data + n; ++p) {
    // Each line feed gets its own CR, even after an existing one: CR LF goes out as CR CR LF.
    if (*p == '\n') lines += '\r';
    lines += *p;
  }
  return writeAll(HandleToLong(out), lines.data(), lines.size());
}

bool isTerminalFile(int fd) { return GetFileType(LongToHandle(fd)) == FILE_TYPE_CHAR; }

long long regularFilePosition(int fd) {
  HANDLE file = LongToHandle(fd);
  if (GetFileType(file) != FILE_TYPE_DISK) return -1;
  LARGE_INTEGER at;
  LARGE_INTEGER none;
  none.QuadPart = 0;
  // A move of 0 bytes from the current place only reads the position.
  if (!SetFilePointerEx(file, none, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

Status closeFile(int fd) {
  if (CloseHandle(LongToHandle(fd))) return Status();
  return lastErrorStatus();
}
