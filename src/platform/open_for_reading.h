#ifndef RELJOIN_PLATFORM_OPEN_FOR_READING_H_
#define RELJOIN_PLATFORM_OPEN_FOR_READING_H_

#include "platform/status.h"

// Opens `path` for reading, as open(2) with O_RDONLY | O_CLOEXEC would, but
// does not follow a symbolic link that another user may have planted in a
// shared sticky folder such as /tmp (one owned neither by this process's
// user nor by the folder's owner), whatever the system's protected_symlinks:
// such a path fails with EACCES. Puts the descriptor in `*fd`. POSIX and the
// browser.
Status openForReading(const char* path, int* fd);

#endif  // RELJOIN_PLATFORM_OPEN_FOR_READING_H_
