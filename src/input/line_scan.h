#ifndef RELJOIN_INPUT_LINE_SCAN_H_
#define RELJOIN_INPUT_LINE_SCAN_H_

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "input/char_classes.h"

// What one pass over the front of a tuple line found.
struct TupleLineScan {
  // The first byte that a tuple line cannot keep as it stands: a line feed,
  // or a byte that drops out of the line (chars::dropsOutOfLine); the end of
  // the text when there is none.
  const char* stop;
  // The commas before `stop`: a clean line has one value more than this.
  size_t commas;
};

namespace line_scan_internal {

// Bits set in each byte value; the plain x86-64 target has no popcount
// instruction, and a library call per 16 bytes would cost more.
struct BitCounts {
  unsigned char of[256];
  constexpr BitCounts() : of() {
    for (int i = 0; i < 256; ++i) of[i] = static_cast<unsigned char>((i & 1) + of[i / 2]);
  }
};
inline constexpr BitCounts kBitCounts{};

inline unsigned countBits16(unsigned mask) {
  return kBitCounts.of[mask & 0xFF] + kBitCounts.of[mask >> 8];
}

}  // namespace line_scan_internal

// Scans [p, end) for the end of a tuple line, counting its commas on the
// way. Tuple lines are most of the input, so this looks at 16 bytes at a
// time, and the count comes from the same loads.
inline TupleLineScan scanTupleLine(const char* p, const char* end) {
  size_t commas = 0;
#ifdef __SSE2__
  using line_scan_internal::countBits16;
  const __m128i lineFeed = _mm_set1_epi8(chars::kLineFeed);
  const __m128i blank = _mm_set1_epi8(chars::kBlank);
  const __m128i tab = _mm_set1_epi8(chars::kTab);
  const __m128i code0 = _mm_set1_epi8(chars::kCode0);
  const __m128i comma = _mm_set1_epi8(chars::kComma);
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lineFeed), _mm_cmpeq_epi8(v, blank)),
                                _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, code0)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    const unsigned commaMask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)));
    if (mask != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
      return {p + at, commas + countBits16(commaMask & ((1u << at) - 1))};
    }
    commas += countBits16(commaMask);
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const char c = *p;
    if (c == chars::kLineFeed || chars::dropsOutOfLine(c)) break;
    commas += c == chars::kComma;
  }
  return {p, commas};
}

#endif  // RELJOIN_INPUT_LINE_SCAN_H_
