#include "input/clean_lines.h"

#include <cstring>

#include "input/line_scan.h"

namespace {

// Where the first line starting at or after `from` starts: `from` itself at
// the start of the text or just after a line feed; else just past the next
// line feed; text.size() + 1 when there is none.
size_t lineStartFrom(std::string_view text, size_t from) {
  if (from == 0) return 0;
  if (from > text.size()) return text.size() + 1;
  const void* nl = std::memchr(text.data() + from - 1, '\n', text.size() - (from - 1));
  return nl == nullptr ? text.size() + 1
                       : static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1;
}

}  // namespace

CleanLines::CleanLines(std::string_view text, size_t bytes, const ParallelRun& parallel)
    : bytes_(bytes == 0 ? 1 : bytes), pieces_(text.size() / bytes_ + 2) {
  const size_t count = pieces_.size() - 1;
  parallel(count + 1, [&](size_t c) { pieces_[c].begin = lineStartFrom(text, c * bytes_); });
  parallel(count, [&](size_t c) {
    Piece& piece = pieces_[c];
    const size_t end = pieces_[c + 1].begin;
    // A piece whose last line has no line feed holds the end of the text.
    if (piece.begin >= end || end > text.size()) return;
    const char* p = text.data() + piece.begin;
    const char* stop = text.data() + end;
    size_t lines = 0;
    size_t commas = kMixed;
    while (p < stop) {
      const TupleLineScan scan = scanTupleLine(p, stop);
      if (scan.stop == p || scan.stop == stop || *scan.stop != '\n') return;
      if (commas == kMixed) commas = scan.commas;
      if (scan.commas != commas) return;
      ++lines;
      p = scan.stop + 1;
    }
    piece.commas = commas;
    piece.lines = lines;
  });
}

bool CleanLines::skip(size_t at, size_t commas, size_t& end, size_t& lines) const {
  size_t c = at / bytes_;
  if (c + 1 >= pieces_.size() || pieces_[c].begin != at) return false;
  lines = 0;
  for (; c + 1 < pieces_.size(); ++c) {
    const Piece& piece = pieces_[c];
    if (piece.lines == 0 || piece.commas != commas) break;
    lines += piece.lines;
  }
  end = pieces_[c].begin;
  return lines > 0;
}
