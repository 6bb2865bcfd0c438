#ifndef RELJOIN_PLATFORM_INTERNAL_FILES_H_
#define RELJOIN_PLATFORM_INTERNAL_FILES_H_

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

// Plain file calls, for the output file and the console. A descriptor is an
// int on every system: on Windows the file's handle as a number. Paths are
// ProgramArgument::path.

// Creates the file at `path`, or empties it, for writing bytes unchanged,
// and puts its descriptor in `*fd`.
Status openOutputFile(const char* path, int* fd);

// Writes all `n` bytes to `fd`, retrying where the system wrote part.
Status writeAll(int fd, const char* data, size_t n);

// Writes all `n` bytes to standard output as console text: unchanged on
// POSIX; on Windows with each line feed as CR LF, as the C runtime's text
// mode writes it. A process started without standard output loses them
// without an error, as a POSIX one whose closed standard output stands on
// the null device.
Status writeStandardOutput(const char* data, size_t n);

// True when `fd` is a terminal (a console on Windows): what it gets is
// shown on a screen, where another stream's line redrawn in place would
// land among it.
bool isTerminalFile(int fd);

// The position of `fd` in its file when the file is a regular one (the
// next byte written in place, the end for one opened to append after its
// last write); -1 for a pipe, a terminal or another device.
long long regularFilePosition(int fd);

// Closes `fd`; it is closed even when the answer is a failure.
Status closeFile(int fd);

#endif  // RELJOIN_PLATFORM_INTERNAL_FILES_H_
