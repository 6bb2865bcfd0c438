#include "platform/console.h"

#include <iostream>
#include <streambuf>

#include "platform/files.h"

namespace {

class StandardOutputBuffer : public std::streambuf {
 public:
  StandardOutputBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    send();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    send();
    return 0;
  }

 private:
  void send() {
    if (error_ == 0) writeStandardOutput(pbase(), static_cast<size_t>(pptr() - pbase()), error_);
    setp(buffer_, buffer_ + sizeof buffer_);
  }

  char buffer_[4096];
  int error_ = 0;
};

// Never destroyed: std::cout may still be flushed while the program ends.
StandardOutputBuffer* gWatched = nullptr;

}  // namespace

void watchStandardOutput() {
  if (gWatched == nullptr) gWatched = new StandardOutputBuffer;
  std::cout.rdbuf(gWatched);
}

int standardOutputError() { return gWatched == nullptr ? 0 : gWatched->error(); }
