#ifndef RELJOIN_PLATFORM_INTERNAL_WINDOWS_CALLS_H_
#define RELJOIN_PLATFORM_INTERNAL_WINDOWS_CALLS_H_

// What the Windows files of this folder share: the failure of a call, the
// most bytes that one call reads or writes, and the turns between the
// program's byte strings and the wide strings of the Windows API.

#include <cstddef>
#include <string>

#include <windows.h>

#include "platform/input_file.h"
#include "platform/status.h"

// The failure of the Windows call that just failed on this thread, from its
// last error. A call that failed without setting one still fails (as
// ERROR_GEN_FAILURE): a code of 0 would read as success.
inline Status lastErrorStatus() {
  const DWORD error = GetLastError();
  return Status::Error(error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE);
}

// The bytes that one ReadFile or WriteFile of `n` bytes asks for: those
// calls count in 32 bits, so a larger request goes in parts of 1 GiB.
inline DWORD callBytes(size_t n) {
  constexpr DWORD kMostBytesPerCall = DWORD{1} << 30;
  return n > kMostBytesPerCall ? kMostBytesPerCall : static_cast<DWORD>(n);
}

// The wide name whose UTF-8 form is `utf8` (see ProgramArgument::path).
std::wstring widePath(const char* utf8);

// `wide` as UTF-8.
std::string utf8Of(const wchar_t* wide);

// `wide` in the code page that the console shows the program's bytes in:
// the console's output code page, or the system's ANSI code page when there
// is no console. A character that the code page lacks becomes '?', never a
// look-alike.
std::string consoleTextOf(const wchar_t* wide);

// Sets `*same` when `path` names the file `identity`, through any link or
// spelling (input_file_windows.cc). Nothing at `path`, a name that cannot
// be a file, an unknown identity and a device, which has none, are not the
// same file; a failure to look at what is there (no permission, say) fails
// with its reason.
Status isSameFile(const char* path, const FileIdentity& identity, bool* same);

#endif  // RELJOIN_PLATFORM_INTERNAL_WINDOWS_CALLS_H_
