#include "input/line_ends.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "input/char_classes.h"
#include "platform/input_change.h"

namespace {

// Folds [begin, end) of the bytes at `data` towards `begin`; a carriage
// return at end - 1 goes when `lineFeedAfter`, which tells whether the byte
// at `end` was a line feed before any folding. Returns the bytes kept.
size_t foldRange(char* data, size_t begin, size_t end, bool lineFeedAfter) {
  const void* first =
      begin == end ? nullptr : std::memchr(data + begin, chars::kCarriageReturn, end - begin);
  if (first == nullptr) return end - begin;
  size_t out = static_cast<size_t>(static_cast<const char*>(first) - data);
  for (size_t in = out; in < end; ++in) {
    if (data[in] == chars::kCarriageReturn &&
        (in + 1 < end ? data[in + 1] == chars::kLineFeed : lineFeedAfter)) {
      continue;
    }
    if (out != in) data[out] = data[in];
    ++out;
  }
  return out - begin;
}

// True when [begin, end) holds a carriage return that goes, as foldRange
// says; only then does folding write a byte.
bool holdsFold(const char* data, size_t begin, size_t end, bool lineFeedAfter) {
  const char* p = data + begin;
  const char* stop = data + end;
  while (p < stop) {
    const void* cr = std::memchr(p, chars::kCarriageReturn, static_cast<size_t>(stop - p));
    if (cr == nullptr) return false;
    p = static_cast<const char*>(cr) + 1;
    if (p < stop ? *p == chars::kLineFeed : lineFeedAfter) return true;
  }
  return false;
}

}  // namespace

size_t foldLineEnds(char* data, size_t n) { return foldRange(data, 0, n, false); }

size_t foldLineEnds(char* data, size_t n, const ParallelRun& parallel, size_t pieceBytes,
                    const std::function<void()>& beforeWriting) {
  if (pieceBytes == 0) pieceBytes = 1;
  const size_t pieces = (n + pieceBytes - 1) / pieceBytes;
  if (pieces <= 1) {
    if (!holdsFold(data, 0, n, false)) return n;
    if (beforeWriting) beforeWriting();
    return foldLineEnds(data, n);
  }
  // A piece may move bytes onto its own first place, so whether the next
  // piece starts with a line feed is noted before any piece is folded.
  std::vector<unsigned char> lineFeedAfter(pieces, 0);
  for (size_t i = 0; i + 1 < pieces; ++i)
    lineFeedAfter[i] = data[(i + 1) * pieceBytes] == chars::kLineFeed ? 1 : 0;
  // Which pieces have a line end to fold, found before any byte is written.
  std::vector<unsigned char> folds(pieces, 0);
  parallel(pieces, [&](size_t i) {
    // A mapped input cut short reads as zeros from there on: no further
    // piece is worth a look.
    inputCheckpoint();
    const size_t begin = i * pieceBytes;
    folds[i] = holdsFold(data, begin, std::min(n, begin + pieceBytes), lineFeedAfter[i] != 0);
  });
  if (std::find(folds.begin(), folds.end(), 1) == folds.end()) return n;
  if (beforeWriting) beforeWriting();
  std::vector<size_t> kept(pieces);
  parallel(pieces, [&](size_t i) {
    inputCheckpoint();
    const size_t begin = i * pieceBytes;
    const size_t end = std::min(n, begin + pieceBytes);
    kept[i] = folds[i] ? foldRange(data, begin, end, lineFeedAfter[i] != 0) : end - begin;
  });
  size_t out = kept[0];
  for (size_t i = 1; i < pieces; ++i) {
    const size_t begin = i * pieceBytes;
    if (out != begin) std::memmove(data + out, data + begin, kept[i]);
    out += kept[i];
  }
  return out;
}

void foldLineEnds(std::string& bytes) { bytes.resize(foldLineEnds(bytes.data(), bytes.size())); }

void foldLineEnds(ByteBuffer& bytes) { bytes.resize(foldLineEnds(bytes.data(), bytes.size())); }
