#ifndef RELJOIN_PLATFORM_FILES_H_
#define RELJOIN_PLATFORM_FILES_H_

#include <cstddef>
#include <string>

// Error numbers below are the system's own: errno values on POSIX, Windows
// error codes (GetLastError) on Windows. Paths are ProgramArgument::path.

// The system's text for `error`, without a line end.
std::string systemErrorText(int error);

// Creates the file at `path`, or empties it, for writing bytes unchanged.
// Gives its descriptor, or -1 with `error` set.
int openOutputFile(const char* path, int& error);

// Writes all `n` bytes to `fd`, retrying where the system wrote part. On
// failure gives false with `error` set.
bool writeAll(int fd, const char* data, size_t n, int& error);

// Asks the system to start writing `bytes` bytes of `fd` from `offset` to
// the disk now, without waiting for it; does nothing where the system has no
// such request. The bytes stay as written either way.
void startWriteOut(int fd, unsigned long long offset, unsigned long long bytes);

// Writes all `n` bytes to standard output as console text: unchanged on
// POSIX; on Windows with each line feed as CR LF, as the C runtime's text
// mode writes it. A process started without standard output loses them
// without an error, as a POSIX one whose closed standard output stands on
// the null device. On failure gives false with `error` set.
bool writeStandardOutput(const char* data, size_t n, int& error);

// Closes `fd`. On failure gives false with `error` set; `fd` is closed all
// the same.
bool closeFile(int fd, int& error);

#endif  // RELJOIN_PLATFORM_FILES_H_
