#ifndef RELJOIN_PLATFORM_INPUT_FILE_H_
#define RELJOIN_PLATFORM_INPUT_FILE_H_

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/status.h"

// The bytes of an input file, in memory of the process's own (never a
// mapping of the file, which a file that shrinks under the run would turn
// into a fatal signal), writable in place (line-end folding changes them)
// and kept alive by `owner`.
struct InputBytes {
  std::shared_ptr<void> owner;
  char* data = nullptr;
  size_t size = 0;
  // After a failure with kInputTooLarge: the bytes that were available.
  unsigned long long available = 0;
};

// Which file was read: on POSIX its device and inode; on Windows its
// volume's serial number and its file index. Both zero where the system
// cannot tell.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
};

// Failures of readInputFile beyond the system's own error numbers.
// The file's size or time of change differs after the read from before.
constexpr int kInputChanged = -1;
// The input holds more bytes than the system has memory available.
constexpr int kInputTooLarge = -2;

// Runs task(i) once for every i in [0, n), on as many threads as the caller
// likes, and returns when every call has returned.
using ParallelRun = std::function<void(size_t n, const std::function<void(size_t)>& task)>;

// Reads the whole file at `path` (a regular file, a pipe, a FIFO or a
// device) into `bytes`, and says in `identity` which file it was. A regular
// file is read in pieces through `parallel`, so that the first touch of the
// memory it lands in is spread over the threads. Fails with kInputTooLarge
// once the input would exceed the memory that the system has available,
// rather than let it take all of it, and with kInputChanged when the file
// changed while it was read.
Status readInputFile(const char* path, const ParallelRun& parallel, InputBytes& bytes,
                     FileIdentity& identity);

// True when `path` names the file `identity`, through any link or spelling.
bool isSameFile(const char* path, const FileIdentity& identity);

// The bytes of memory that the system has available for a new process's
// use, without swapping; the RELJOIN_TEST_MEMORY_BYTES knob stands in for it
// in the tests.
unsigned long long availableMemoryBytes();

#endif  // RELJOIN_PLATFORM_INPUT_FILE_H_
