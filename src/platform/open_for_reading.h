#ifndef RELJOIN_PLATFORM_OPEN_FOR_READING_H_
#define RELJOIN_PLATFORM_OPEN_FOR_READING_H_

#include "platform/status.h"

// Opens `path` for reading, as open(2) with O_RDONLY | O_CLOEXEC would, but
// fails with EACCES, whatever the system's protected_* settings, where
// another user may have set a trap (path_walk_posix.h): a symbolic link
// that they planted in a shared sticky folder such as /tmp, or one of
// theirs in a folder they control that leads beyond their own files; and,
// in a folder they control, their FIFO or device, or a file with several
// links. Puts the descriptor in `*fd`. POSIX and the browser.
Status openForReading(const char* path, int* fd);

#endif  // RELJOIN_PLATFORM_OPEN_FOR_READING_H_
