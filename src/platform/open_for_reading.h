#ifndef RELJOIN_PLATFORM_OPEN_FOR_READING_H_
#define RELJOIN_PLATFORM_OPEN_FOR_READING_H_

// Opens `path` for reading, as open(2) with O_RDONLY | O_CLOEXEC would, but
// does not follow a symbolic link that another user may have planted in a
// shared sticky folder such as /tmp (one owned neither by this process's
// user nor by the folder's owner), whatever the system's protected_symlinks:
// such a path fails with EACCES. Returns the descriptor, or -1 with errno
// set. POSIX and the browser.
int openForReading(const char* path);

#endif  // RELJOIN_PLATFORM_OPEN_FOR_READING_H_
