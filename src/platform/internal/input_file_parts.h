#ifndef RELJOIN_PLATFORM_INTERNAL_INPUT_FILE_PARTS_H_
#define RELJOIN_PLATFORM_INTERNAL_INPUT_FILE_PARTS_H_

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/input_file.h"
#include "platform/status.h"

// What reading the input does alike on every system, for
// input_file_{posix,windows}.cc.

// Bytes of a regular file that one task reads: large enough that a task
// costs nothing next to its copy, small enough that the threads share a
// file of a few megabytes.
constexpr size_t kReadPieceBytes = size_t{2} << 20;

// Memory of the process's own for `size` bytes, never initialised: the read
// into it is its first touch.
struct OwnBytes {
  explicit OwnBytes(size_t n);
  ~OwnBytes();
  OwnBytes(const OwnBytes&) = delete;
  OwnBytes& operator=(const OwnBytes&) = delete;
  char* data;
  size_t size;
};

// Reads all `n` bytes at `offset` of a regular file into `to`, with
// readAt(to, n, offset, &got) reading some of them (0 at the file's end)
// each time. A file that ends before them has shrunk since its size was
// taken: kInputChanged.
template <typename ReadAt>
Status readWholePiece(char* to, size_t n, unsigned long long offset, ReadAt readAt) {
  while (n > 0) {
    size_t got = 0;
    if (Status read = readAt(to, n, offset, &got); !read.ok()) return read;
    if (got == 0) return Status::Error(kInputChanged);
    to += got;
    n -= got;
    offset += got;
  }
  return Status();
}

// Reads a regular file of `size` bytes in pieces of kReadPieceBytes on the
// threads of `parallel`, with readPiece(to, n, offset) reading each. Fails
// with kInputTooLarge, before reading, when `size` exceeds `limit`, the
// memory available, or the memory room refuses its block, and with
// kInputChanged when unchanged(), asked after the read, says that the file
// no longer looks as it did before.
Status readInPieces(size_t size, unsigned long long limit, const ParallelRun& parallel,
                    const std::function<Status(char* to, size_t n, size_t offset)>& readPiece,
                    const std::function<bool()>& unchanged, InputBytes& bytes);

// The first room readToEnd takes for a stream's bytes, and the least it
// grows by (else by half of what it holds: growing costs no copy, only a
// call to the system); public so that tests place their limits about it.
constexpr size_t kFirstStreamBytes = size_t{1} << 20;

// The most it grows by at once: the room is asked again before each step,
// and what other processes take while one step is written is what the
// room's other half and its reserve must hold.
constexpr size_t kMostStreamStepBytes = size_t{256} << 20;

// Reads a pipe, a FIFO, a device, or a file whose size the system does not
// tell to its end, with readSome(to, room, &got) giving at most `room`
// bytes, 0 at the end. Fails with kInputTooLarge once the bytes exceed
// `limit`, the memory available at the start, or once not even a first
// step fits in the memory room as it is then (memory_budget.h), having
// taken no more than about that much memory on the way; `bytes` then tells
// the figure and the limit that set it. Throws std::bad_alloc when the
// system, or a fixed budget, refuses memory below it.
Status readToEnd(unsigned long long limit,
                 const std::function<Status(char* to, size_t room, size_t* got)>& readSome,
                 InputBytes& bytes);

#endif  // RELJOIN_PLATFORM_INTERNAL_INPUT_FILE_PARTS_H_
