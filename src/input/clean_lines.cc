#include "input/clean_lines.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "input/char_classes.h"
#include "input/line_scan.h"
#include "platform/input_change.h"
#include "pool/worker_pool.h"

namespace {

constexpr size_t kNoLine = static_cast<size_t>(-1);

// Where the first line starting in [from, from + bytes) starts: `from`
// itself at the start of the text or just after a line feed, else just past
// the first line feed of [from, from + bytes - 1); kNoLine when no line
// starts there. Looking no further keeps a line longer than a piece from
// being searched once for every piece it spans.
size_t lineStartIn(std::string_view text, size_t from, size_t bytes) {
  if (from == 0) return 0;
  if (from > text.size()) return kNoLine;
  const size_t n = std::min(bytes, text.size() + 1 - from);
  const void* nl = std::memchr(text.data() + from - 1, chars::kLineFeed, n);
  return nl == nullptr ? kNoLine
                       : static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1;
}

// Runs task(c) for c in [0, n), grouped so that each task of `parallel`
// covers about a megabyte of text whatever the size of a piece.
void forEachPiece(size_t n, size_t bytes, const ParallelRun& parallel,
                  const std::function<void(size_t)>& task) {
  const size_t group = std::max<size_t>(1, (size_t{1} << 20) / bytes);
  parallel((n + group - 1) / group, [&](size_t g) {
    // A mapped input cut short reads as zeros from there on: no further
    // group is worth scanning.
    inputCheckpoint();
    for (size_t c = g * group; c < std::min(n, (g + 1) * group); ++c) task(c);
  });
}

}  // namespace

size_t CleanLines::pieceBytesFor(size_t morselBytes) {
  return morselBytes < WorkerPool::kMorselBytes ? std::max<size_t>(64, morselBytes * 16)
                                                : size_t{1} << 20;
}

CleanLines::CleanLines(std::string_view text, size_t bytes, const ParallelRun& parallel)
    : bytes_(bytes == 0 ? 1 : bytes), pieces_(text.size() / bytes_ + 1) {
  const size_t count = pieces_.size();
  forEachPiece(count, bytes_, parallel,
               [&](size_t c) { pieces_[c].begin = lineStartIn(text, c * bytes_, bytes_); });
  // A piece's lines end where the next piece that holds a line start begins.
  size_t next = text.size() + 1;
  for (size_t c = count; c-- > 0;) {
    pieces_[c].end = next;
    if (pieces_[c].begin != kNoLine) next = pieces_[c].begin;
  }
  forEachPiece(count, bytes_, parallel, [&](size_t c) {
    Piece& piece = pieces_[c];
    // A piece whose last line has no line feed holds the end of the text.
    if (piece.begin == kNoLine || piece.end > text.size()) return;
    const char* p = text.data() + piece.begin;
    const char* stop = text.data() + piece.end;
    size_t lines = 0;
    size_t commas = kMixed;
    while (p < stop) {
      const TupleLineScan scan = scanTupleLine(p, stop);
      if (scan.stop == p || scan.stop == stop || *scan.stop != chars::kLineFeed) return;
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
  size_t pos = at;
  lines = 0;
  for (;;) {
    const size_t c = pos / bytes_;
    if (c >= pieces_.size()) break;
    const Piece& piece = pieces_[c];
    if (piece.begin != pos || piece.lines == 0 || piece.commas != commas) break;
    lines += piece.lines;
    pos = piece.end;
  }
  end = pos;
  return lines > 0;
}
