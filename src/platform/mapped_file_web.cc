#include <cerrno>

#include "platform/mapped_file.h"

// The browser's files live in memory already: they are read.
Status mapRegularFile(int, const struct stat&, InputBytes&) { return Status::Error(ENOSYS); }
