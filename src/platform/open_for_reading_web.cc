#include "platform/open_for_reading.h"

#include <fcntl.h>

// The page's files live in the instance's memory, written by the page alone:
// no other user can plant a link there, so a plain open is the whole rule.
int openForReading(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC); }
