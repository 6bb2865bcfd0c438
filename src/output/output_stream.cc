#include "output/output_stream.h"

OutputStream::OutputStream(WritableFile& file) : file_(file), buffer_(new char[kBufferSize]) {}

// The owner of the file flushes before it closes the file and reports the
// failure; this last flush only keeps what a failed run wrote so far.
OutputStream::~OutputStream() {
  flush();
  delete[] buffer_;
}

void OutputStream::sendAll(const char* data, size_t n) {
  // Nothing to send reaches no file: the last flush may come after its
  // owner has closed it.
  if (n == 0 || !status_.ok()) return;
  // One thread writes at a time, so a plain add is enough; readers only
  // need to see each total whole.
  sent_.store(sent() + n, std::memory_order_relaxed);
  status_ = file_.append(data, n);
}

void OutputStream::flush() {
  sendAll(buffer_, used_);
  used_ = 0;
}

void OutputStream::writeSlow(std::string_view bytes) {
  flush();
  if (bytes.size() >= kBufferSize / 2) {
    sendAll(bytes.data(), bytes.size());
  } else {
    std::copy(bytes.begin(), bytes.end(), buffer_);
    used_ = bytes.size();
  }
}
