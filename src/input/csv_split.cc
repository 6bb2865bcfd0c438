#include "input/csv_split.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/input_change.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// What the guesses need to know of one piece's bytes.
struct PieceCount {
  size_t quotes = 0;
  // The first line feed after an even, and after an odd, count of the
  // piece's own quotes.
  size_t lineFeed[2] = {kNone, kNone};
};

PieceCount countPiece(const char* data, size_t from, size_t to) {
  PieceCount count;
  size_t p = from;
  // The line feeds first: they come early in any piece that holds a record
  // start, and the quote count alone is a faster loop.
  while (p < to && (count.lineFeed[0] == kNone || count.lineFeed[1] == kNone)) {
    const char c = data[p];
    if (c == '"') {
      ++count.quotes;
    } else if (c == '\n' && count.lineFeed[count.quotes & 1] == kNone) {
      count.lineFeed[count.quotes & 1] = p;
    }
    ++p;
    // An odd line feed needs a quote first, which a piece of none lacks.
    if (count.lineFeed[0] != kNone && count.quotes == 0) {
      const void* quote = std::memchr(data + p, '"', to - p);
      if (quote == nullptr) return count;
      p = static_cast<size_t>(static_cast<const char*>(quote) - data);
    }
    if (p - from >= kInputCheckpointBytes && (p - from) % kInputCheckpointBytes == 0) {
      inputCheckpoint();
    }
  }
  while (p < to) {
    const size_t stop = std::min(to, p + kInputCheckpointBytes);
    count.quotes += static_cast<size_t>(std::count(data + p, data + stop, '"'));
    p = stop;
    inputCheckpoint();
  }
  return count;
}

}  // namespace

std::vector<size_t> guessRecordStarts(std::string_view text, size_t begin, size_t end,
                                      size_t pieceBytes, const ParallelRun& parallel) {
  const size_t bytes = std::max<size_t>(pieceBytes, 2);
  const size_t pieces = end > begin ? (end - begin + bytes - 1) / bytes : 1;
  // Piece c looks for its line feed in the byte before its own bytes and
  // all but the last of them, so that the record start after it falls in
  // its bytes.
  auto from = [&](size_t c) { return c == 0 ? begin : begin + c * bytes - 1; };
  auto to = [&](size_t c) { return c + 1 == pieces ? end : begin + (c + 1) * bytes - 1; };
  std::vector<PieceCount> counts(pieces);
  // A task per megabyte or so, whatever the size of a piece.
  const size_t group = std::max<size_t>(1, (size_t{1} << 20) / bytes);
  parallel((pieces + group - 1) / group, [&](size_t g) {
    for (size_t c = g * group; c < std::min(pieces, (g + 1) * group); ++c) {
      counts[c] = countPiece(text.data(), from(c), to(c));
    }
  });
  std::vector<size_t> starts = {begin};
  size_t parity = 0;
  for (size_t c = 0; c < pieces; ++c) {
    if (c > 0) {
      const size_t lineFeed = counts[c].lineFeed[parity];
      if (lineFeed != kNone && lineFeed + 1 < end) starts.push_back(lineFeed + 1);
    }
    parity ^= counts[c].quotes & 1;
  }
  return starts;
}
