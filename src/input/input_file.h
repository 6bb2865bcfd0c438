#ifndef RELJOIN_INPUT_INPUT_FILE_H_
#define RELJOIN_INPUT_INPUT_FILE_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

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

// Failures of readInputFile beyond the system's own error numbers.
// The file's size or time of change differs after the read from before.
constexpr int kInputChanged = -1;
// The input holds more bytes than the system has memory available.
constexpr int kInputTooLarge = -2;

// Runs task(i) once for every i in [0, n), on as many threads as the caller
// likes, and returns when every call has returned.
using ParallelRun = std::function<void(size_t n, const std::function<void(size_t)>& task)>;

// Reads the whole file at `path` (a regular file, a pipe, a FIFO or a
// device). A regular file is read in pieces through `parallel`, so that the
// first touch of the memory it lands in is spread over the threads. Stops
// with kInputTooLarge once the input would exceed the memory that the
// system has available, rather than let it take all of it. On failure
// returns false with `error` set to the system's error number or one of the
// codes above. On success `device` and `inode` identify the file (on
// Windows: its volume's serial number and its file index; both zero where
// the system cannot tell).
bool readInputFile(const char* path, InputBytes& bytes, int& error, unsigned long long& device,
                   unsigned long long& inode, const ParallelRun& parallel);

// The same, reading on the calling thread alone.
bool readInputFile(const char* path, InputBytes& bytes, int& error, unsigned long long& device,
                   unsigned long long& inode);

// True when `path` names the file identified by `device` and `inode`, through
// any link or spelling.
bool isSameFile(const char* path, unsigned long long device, unsigned long long inode);

// The bytes of memory that the system has available for a new process's
// use, without swapping; the RELJOIN_TEST_MEMORY_BYTES knob stands in for it
// in the tests.
unsigned long long availableMemoryBytes();

// The line that main reports for a failed readInputFile of the input named
// `shown` (without "reljoin: " and the line end).
std::string inputFailureText(const std::string& shown, int error, const InputBytes& bytes);

#endif  // RELJOIN_INPUT_INPUT_FILE_H_
