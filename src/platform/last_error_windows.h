#ifndef RELJOIN_PLATFORM_LAST_ERROR_WINDOWS_H_
#define RELJOIN_PLATFORM_LAST_ERROR_WINDOWS_H_

#include <windows.h>

#include "platform/status.h"

// The failure of the Windows call that just failed on this thread, from its
// last error. A call that failed without setting one still fails (as
// ERROR_GEN_FAILURE): a code of 0 would read as success.
inline Status lastErrorStatus() {
  const DWORD error = GetLastError();
  return Status::Error(error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE);
}

#endif  // RELJOIN_PLATFORM_LAST_ERROR_WINDOWS_H_
