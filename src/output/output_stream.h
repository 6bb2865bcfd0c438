#ifndef RELJOIN_OUTPUT_OUTPUT_STREAM_H_
#define RELJOIN_OUTPUT_OUTPUT_STREAM_H_

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A buffered byte sink: a file descriptor, or a string for tests. Writes
// that fail are remembered, not thrown: once one has failed, later writes
// are dropped, and error() gives the system's error number of the first.
class OutputStream {
 public:
  // Writes to `fd`, which the stream closes in close().
  explicit OutputStream(int fd);
  // Appends to `*capture`.
  explicit OutputStream(std::string* capture);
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

  // From here on, has the system start writing each further stretch of the
  // file to the disk once it is handed over, rather than all of it when the
  // file is renamed over an existing one (see OutputFile::replacesExisting).
  // The file must be written from its start. No effect on a string.
  void startWriteOutAsItGoes() {
    writeOutFrom_ = sent();
    writingOut_ = true;
  }

  // Hands everything buffered to the system.
  void flush();
  // Flushes and closes the file; its failure counts like a failed write.
  void close();

  bool ok() const { return error_ == 0; }
  int error() const { return error_; }

  // Bytes given to the stream so far, buffered ones included.
  uint64_t position() const { return sent() + used_; }
  // Bytes handed to the system so far. Any thread may read it while another
  // writes, so a progress display can watch the run.
  uint64_t sent() const { return sent_.load(std::memory_order_relaxed); }
  // Remembers the current position for marked(): the result writer marks
  // where the result block begins, which the driver reports on request.
  void mark() { marked_ = position(); }
  uint64_t marked() const { return marked_; }

 private:
  static constexpr size_t kBufferSize = size_t{1} << 20;
  // The stretch handed to the disk at a time: large enough that the requests
  // cost nothing next to the writes.
  static constexpr uint64_t kWriteOutBytes = uint64_t{32} << 20;
  void writeSlow(std::string_view bytes);
  void sendAll(const char* data, size_t n);

  int fd_ = -1;
  std::string* capture_ = nullptr;
  char* buffer_;
  size_t used_ = 0;
  int error_ = 0;
  std::atomic<uint64_t> sent_{0};
  uint64_t marked_ = 0;
  bool writingOut_ = false;
  uint64_t writeOutFrom_ = 0;  // where the stretch not yet handed to the disk starts
};

#endif  // RELJOIN_OUTPUT_OUTPUT_STREAM_H_
