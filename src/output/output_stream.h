#ifndef RELJOIN_OUTPUT_OUTPUT_STREAM_H_
#define RELJOIN_OUTPUT_OUTPUT_STREAM_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/status.h"
#include "platform/writable_file.h"

// A buffer in front of a file, which its owner opens and closes. A write
// that fails is remembered as the stream's status rather than returned by
// each write, so that the loops that make rows carry no checks: once one
// has failed, later writes are dropped, and status() gives the failure of
// the first.
class OutputStream {
 public:
  // Writes to `file`, which must outlive the stream.
  explicit OutputStream(WritableFile& file);
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  void write(std::string_view bytes) {
    if (bytes.size() <= kBufferSize - used_) {
      std::copy(bytes.begin(), bytes.end(), buffer_ + used_);
      used_ += bytes.size();
    } else {
      writeSlow(bytes);
    }
  }
  void put(char c) {
    if (used_ == kBufferSize) flush();
    buffer_[used_++] = c;
  }

  // Hands everything buffered to the file.
  void flush();

  // Success, or the failure of the first write that failed.
  Status status() const { return status_; }

  // Bytes given to the stream so far, buffered ones included.
  uint64_t position() const { return sent() + used_; }
  // Bytes handed to the system so far. Any thread may read it while another
  // writes, so a progress display can watch the run.
  uint64_t sent() const { return sent_.load(std::memory_order_relaxed); }
  // Remembers the current position for marked(): the result writer marks
  // where the result block begins, which the driver reports on request.
  void mark() { marked_ = position(); }
  uint64_t marked() const { return marked_; }

  // Bytes buffered before they go to the file; public so that the tests can
  // write past it.
  static constexpr size_t kBufferSize = size_t{1} << 20;

 private:
  void writeSlow(std::string_view bytes);
  void sendAll(const char* data, size_t n);

  WritableFile& file_;
  char* buffer_;
  size_t used_ = 0;
  Status status_;
  std::atomic<uint64_t> sent_{0};
  uint64_t marked_ = 0;
};

#endif  // RELJOIN_OUTPUT_OUTPUT_STREAM_H_
