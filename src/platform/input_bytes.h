#ifndef RELJOIN_PLATFORM_INPUT_BYTES_H_
#define RELJOIN_PLATFORM_INPUT_BYTES_H_

#include <cstddef>
#include <functional>
#include <memory>

// The bytes of an input, writable in place (line-end folding changes them)
// and kept alive by `owner`: memory of the process's own for what was read,
// or a private mapping of a regular file (platform/mapped_file.h), whose
// pages the system's file cache holds until a byte is changed.
struct InputBytes {
  std::shared_ptr<void> owner;
  char* data = nullptr;
  size_t size = 0;
  // After a failure with kInputTooLarge: the bytes that were available.
  unsigned long long available = 0;
  // Set for a mapping, whose bytes are the file's for as long as the run
  // lasts: false once the file no longer looks as it did when it was
  // mapped, and the bytes may then be anything, zeros among them. The run
  // asks it before its output takes the old one's place. Empty where the
  // bytes are a copy, which the read checked once and for all.
  std::function<bool()> unchanged;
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
