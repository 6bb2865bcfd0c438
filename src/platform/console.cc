#include "platform/console.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/internal/files.h"
#include "platform/shown_line.h"
#include "platform/terminal.h"
#include "platform/visible_text.h"

namespace {

bool gTerminal = false;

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
    send(true);
    return 0;
  }

 private:
  // Sends what the buffer holds. On a terminal a full buffer keeps the
  // start of a UTF-8 character whose last bytes have not come yet, so that
  // the escapes see the character whole; a flush sends everything.
  void send(bool all = false) {
    size_t n = static_cast<size_t>(pptr() - pbase());
    size_t kept = 0;
    if (status_.ok() && !gTerminal) status_ = writeStandardOutput(pbase(), n);
    if (status_.ok() && gTerminal) {
      if (!all) kept = unfinishedCharacterBytes(std::string_view(pbase(), n));
      n -= kept;
      std::string shown;
      appendVisible(std::string_view(pbase(), n), true, shown);
      status_ = writeStandardOutput(shown.data(), shown.size());
    }
    std::memmove(buffer_, pbase() + n, kept);
    setp(buffer_, buffer_ + sizeof buffer_);
    pbump(static_cast<int>(kept));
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
  appendVisible(text, false, shown);
  return shown;
}

std::string shownOnError(std::string_view text) {
  static const bool terminal = standardErrorIsTerminal();
  if (!terminal) return std::string(text);
  std::string shown;
  appendVisible(text, false, shown);
  return shown;
}

namespace {

Status gMissing[3];

}  // namespace

void noteMissingStandardStream(int which, Status reason) {
  if (which >= 0 && which <= 2) gMissing[which] = reason;
}

Status missingStandardStream(int which) {
  return which >= 0 && which <= 2 ? gMissing[which] : Status();
}

int withStandardErrorNoted(int status) {
  std::cerr.flush();
  const bool lost = std::cerr.bad() || std::ferror(stderr) != 0;
  return status == 0 && lost ? 2 : status;
}

namespace {

// Lock-free, so that a signal handler may touch them.
std::atomic<size_t> gColumns{0};
std::atomic<bool> gEnding{false};
std::atomic<bool> gDrawing{false};
static_assert(std::atomic<size_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler reads these");

}  // namespace

// Sequentially consistent: either the handler's gEnding store comes first,
// and a draw that begins after it draws nothing, or the drawer's gDrawing
// store does, and the handler sees the draw in progress and waits for it;
// that draw then sees gEnding in recordShownLine() and erases its line
// itself, as the handler does after it.
bool beginShownLine(size_t columns) {
  gDrawing.store(true);
  if (gEnding.load()) {
    gDrawing.store(false);
    return false;
  }
  if (columns > gColumns.load()) gColumns.store(columns);
  return true;
}

bool recordShownLine(size_t columns) {
  gColumns.store(columns);
  gDrawing.store(false);
  return gEnding.load();
}

void beginEndingShownLine() { gEnding.store(true); }

bool shownLineBeingDrawn() { return gDrawing.load(); }

size_t takeShownLineForEnding() { return gColumns.exchange(0); }
