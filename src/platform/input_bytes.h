#ifndef RELJOIN_PLATFORM_INPUT_BYTES_H_
#define RELJOIN_PLATFORM_INPUT_BYTES_H_

#include <cstddef>
#include <functional>
#include <memory>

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

// Failures of reading an input beyond the system's own error numbers.
// The file's size or time of change differs after the read from before.
constexpr int kInputChanged = -1;
// The input holds more bytes than the system has memory available.
constexpr int kInputTooLarge = -2;

// Runs task(i) once for every i in [0, n), on as many threads as the caller
// likes, and returns when every call has returned.
using ParallelRun = std::function<void(size_t n, const std::function<void(size_t)>& task)>;

#endif  // RELJOIN_PLATFORM_INPUT_BYTES_H_
