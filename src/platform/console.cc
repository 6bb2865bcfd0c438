#include "platform/console.h"

#include <iostream>
#include <streambuf>
#include <string>

#include "platform/files.h"
#include "platform/terminal.h"
#include "platform/visible_text.h"

namespace {

bool gTerminal = false;

// Appends `c` to `out` as a terminal should show it; a line feed ends the
// line unless `lineFeedToo`.
void appendShown(unsigned char c, bool lineFeedToo, std::string& out) {
  if (c == '\n' && !lineFeedToo) {
    out.push_back('\n');
  } else {
    appendVisible(c, out);
  }
}

class StandardOutputBuffer : public std::streambuf {
 public:
  StandardOutputBuffer() { setp(buffer_, buffer_ + sizeof buffer_); }
  Status status() const { return status_; }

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
    const size_t n = static_cast<size_t>(pptr() - pbase());
    if (status_.ok() && !gTerminal) status_ = writeStandardOutput(pbase(), n);
    if (status_.ok() && gTerminal) {
      std::string shown;
      for (size_t i = 0; i < n; ++i) {
        appendShown(static_cast<unsigned char>(pbase()[i]), false, shown);
      }
      status_ = writeStandardOutput(shown.data(), shown.size());
    }
    setp(buffer_, buffer_ + sizeof buffer_);
  }

  char buffer_[4096];
  Status status_;  // of the first write that failed
};

// Never destroyed: std::cout may still be flushed while the program ends.
StandardOutputBuffer* gWatched = nullptr;

}  // namespace

void watchStandardOutput() {
  gTerminal = standardOutputIsTerminal();
  if (gWatched == nullptr) gWatched = new StandardOutputBuffer;
  std::cout.rdbuf(gWatched);
}

Status standardOutputStatus() { return gWatched == nullptr ? Status() : gWatched->status(); }

std::string shownOnConsole(std::string_view text) {
  if (!gTerminal) return std::string(text);
  std::string shown;
  for (char c : text) appendShown(static_cast<unsigned char>(c), true, shown);
  return shown;
}
