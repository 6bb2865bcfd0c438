#include "input/csv_split.h"

#include <algorithm>
#include <cstring>
#include <functional>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/input_change.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

// The quotes in [from, to): a search where there are none, as in most files,
// and a count sixteen bytes at a time where there are.
size_t quotesIn(const char* data, size_t from, size_t to) {
  size_t quotes = 0;
  for (size_t p = from; p < to;) {
    const size_t stop = std::min(to, p + kInputCheckpointBytes);
    if (std::memchr(data + p, '"', stop - p) == nullptr) {
      p = stop;
    } else {
#ifdef __SSE2__
      const __m128i quote = _mm_set1_epi8('"');
      while (stop - p >= 16) {
        // Each byte of `sums` counts up to 255 blocks.
        __m128i sums = _mm_setzero_si128();
        const size_t blocks = std::min<size_t>((stop - p) / 16, 255);
        for (size_t b = 0; b < blocks; ++b, p += 16) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
          sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(v, quote));
        }
        const __m128i total = _mm_sad_epu8(sums, _mm_setzero_si128());
        quotes += static_cast<size_t>(_mm_cvtsi128_si32(total)) +
                  static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
      }
#endif
      for (; p < stop; ++p) quotes += data[p] == '"' ? 1 : 0;
    }
    inputCheckpoint();
  }
  return quotes;
}

// The first line feed in [from, to) with an even count of quotes before it,
// counting `odd` as one quote before `from`; kNone where there is none.
size_t evenLineFeed(const char* data, size_t from, size_t to, bool odd) {
  size_t nextCheck = from + kInputCheckpointBytes;
  for (size_t p = from; p < to; ++p) {
    if (data[p] == '"') {
      odd = !odd;
    } else if (data[p] == '\n' && !odd) {
      return p;
    }
    if (p == nextCheck) {
      inputCheckpoint();
      nextCheck += kInputCheckpointBytes;
    }
  }
  return kNone;
}

// Runs task(c) for c in [0, n), grouped so that each task of `parallel`
// covers about a megabyte of text whatever the size of a piece.
void forEachPiece(size_t n, size_t bytes, const ParallelRun& parallel,
                  const std::function<void(size_t)>& task) {
  const size_t group = std::max<size_t>(1, (size_t{1} << 20) / bytes);
  parallel((n + group - 1) / group, [&](size_t g) {
    for (size_t c = g * group; c < std::min(n, (g + 1) * group); ++c) task(c);
  });
}

}  // namespace

RecordStartGuesses::RecordStartGuesses(std::string_view text, size_t begin, size_t end,
                                       size_t pieceBytes, const ParallelRun& parallel)
    : text_(text),
      begin_(begin),
      end_(end),
      bytes_(std::max<size_t>(pieceBytes, 2)),
      pieces_(end > begin ? (end - begin + bytes_ - 1) / bytes_ : 1),
      quotes_(pieces_) {
  forEachPiece(pieces_, bytes_, parallel,
               [&](size_t c) { quotes_[c] = quotesIn(text_.data(), from(c), to(c)); });
}

size_t RecordStartGuesses::pieceOf(size_t at) const {
  return std::min(pieces_ - 1, (at - begin_ + 1) / bytes_);
}

RecordStartGuesses::Window RecordStartGuesses::after(size_t at, size_t pieces,
                                                     const ParallelRun& parallel) const {
  const size_t first = pieceOf(at);
  const size_t last = std::min(pieces_, first + 1 + pieces);
  // Whether the quotes from `at` to the start of each piece are odd.
  std::vector<bool> odd(last - first);
  bool quotesOdd = (quotesIn(text_.data(), at, to(first)) & 1) != 0;
  for (size_t c = first + 1; c < last; ++c) {
    odd[c - first] = quotesOdd;
    quotesOdd = quotesOdd != ((quotes_[c] & 1) != 0);
  }
  // The line feed is seldom far: the first line end outside quotes.
  std::vector<size_t> lineFeeds(last - first, kNone);
  forEachPiece(last - first - 1, bytes_, parallel, [&](size_t i) {
    const size_t c = first + 1 + i;
    lineFeeds[i + 1] = evenLineFeed(text_.data(), from(c), to(c), odd[i + 1]);
  });
  Window window;
  window.starts.push_back(at);
  for (size_t i = 1; i < lineFeeds.size(); ++i) {
    if (lineFeeds[i] != kNone && lineFeeds[i] + 1 < end_) window.starts.push_back(lineFeeds[i] + 1);
  }
  window.end = to(last - 1);
  return window;
}
