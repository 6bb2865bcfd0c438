#ifndef RELJOIN_INPUT_INPUT_TEXT_H_
#define RELJOIN_INPUT_INPUT_TEXT_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/clean_lines.h"
#include "platform/huge_allocator.h"
#include "platform/input_change.h"

// The whole input, read strictly forward: one character at a time with
// read() where a scan looks at each character, or many at once through
// rest() and advance() where a scan finds its end in bulk.
//
// Every character taken is part of the transcript except the ones taken with
// leaveOut(), so the transcript is never copied character by character: it
// is the input less the positions left out (see transcript()).
class InputText {
 public:
  // `bytes` are the input after line-end folding (input/line_ends.h).
  explicit InputText(std::string_view bytes);
  explicit InputText(const std::shared_ptr<const ByteBuffer>& bytes);
  // `text` stays valid for as long as `owner` lives.
  InputText(std::shared_ptr<const void> owner, std::string_view text);

  // True once a read has failed; stays true. Reading the last character does
  // not set it: the next read attempt does.
  bool atEnd() const { return atEnd_; }

  // Reads one character into `c`; false, and atEnd() from then on, when
  // there is none. A scan that reads one character at a time may be a long
  // one: it passes a checkpoint (platform/input_change.h) at every
  // kInputCheckpointBytes of the input.
  bool read(char& c) {
    if (pos_ < text_.size()) {
      c = text_[pos_++];
      if (pos_ % kInputCheckpointBytes == 0) inputCheckpoint();
      return true;
    }
    atEnd_ = true;
    return false;
  }

  // Takes one character and leaves it out of the transcript.
  void leaveOut();

  // Unread rest of the input, and consuming a prefix of it, for scans that
  // take many characters at once.
  std::string_view rest() const { return std::string_view(text_).substr(pos_); }
  void advance(size_t n) { pos_ += n; }
  // How many characters have been taken (read, left out or skipped with
  // advance), which is the offset of the next one in text().
  size_t position() const { return pos_; }
  // Sets atEnd() as a failed read would, for a bulk scan that ran into the
  // end of the input.
  void markEnd() { atEnd_ = true; }

  // All of the input, read or not.
  std::string_view text() const { return text_; }

  // The bytes, kept alive for as long as any holder of this pointer lives.
  const std::shared_ptr<const void>& owner() const { return owner_; }

  // The transcript of what has been read so far, as pieces in order.
  std::vector<std::string_view> transcript() const;

  // What a scan of the whole text found out about its clean tuple lines
  // (none known unless set).
  const CleanLines& cleanLines() const { return clean_; }
  void setCleanLines(CleanLines clean) { clean_ = std::move(clean); }

 private:
  std::shared_ptr<const void> owner_;
  std::string_view text_;
  size_t pos_ = 0;
  bool atEnd_ = false;
  std::vector<size_t> leftOut_;  // in increasing order
  CleanLines clean_;
};

#endif  // RELJOIN_INPUT_INPUT_TEXT_H_
