#include "output/output_stream.h"

#include "platform/files.h"

OutputStream::OutputStream(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}

OutputStream::OutputStream(std::string* capture)
    : capture_(capture), buffer_(new char[kBufferSize]) {}

OutputStream::~OutputStream() {
  close();
  delete[] buffer_;
}

void OutputStream::sendAll(const char* data, size_t n) {
  if (error_ != 0) return;
  // One thread writes at a time, so a plain add is enough; readers only
  // need to see each total whole.
  sent_.store(sent() + n, std::memory_order_relaxed);
  if (capture_ != nullptr) {
    capture_->append(data, n);
    return;
  }
  if (!writeAll(fd_, data, n, error_)) return;
  if (writingOut_ && sent() - writeOutFrom_ >= kWriteOutBytes) {
    startWriteOut(fd_, writeOutFrom_, sent() - writeOutFrom_);
    writeOutFrom_ = sent();
  }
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

void OutputStream::close() {
  flush();
  if (fd_ >= 0) {
    int error = 0;
    if (!closeFile(fd_, error) && error_ == 0) error_ = error;
    fd_ = -1;
  }
}
