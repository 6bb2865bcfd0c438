#include "platform/open_for_reading.h"

#include <cerrno>

#include <fcntl.h>

// The page's files live in the instance's memory, written by the page alone:
// no other user can plant a link there, so a plain open is the whole rule.
Status openForReading(const char* path, int* fd) {
  *fd = ::open(path, O_RDONLY | O_CLOEXEC);
  return *fd < 0 ? Status::Error(errno) : Status();
}
