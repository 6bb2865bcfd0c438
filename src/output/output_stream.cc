#include "output/output_stream.h"

#include <cerrno>

#include <unistd.h>

OutputStream::OutputStream(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}

OutputStream::OutputStream(std::string* capture)
    : capture_(capture), buffer_(new char[kBufferSize]) {}

OutputStream::~OutputStream() {
  close();
  delete[] buffer_;
}

void OutputStream::sendAll(const char* data, size_t n) {
  if (error_ != 0) return;
  if (capture_ != nullptr) {
    capture_->append(data, n);
    return;
  }
  while (n > 0) {
    ssize_t done = ::write(fd_, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    data += done;
    n -= static_cast<size_t>(done);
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
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
  }
}
