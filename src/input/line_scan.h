#ifndef RELJOIN_INPUT_LINE_SCAN_H_
#define RELJOIN_INPUT_LINE_SCAN_H_

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The first byte in [p, end) that a tuple line cannot keep as it stands: a
// line feed, a blank, a tab or a byte of code 0; `end` when there is none.
// Tuple lines are most of the input, so this looks at 16 bytes at a time.
inline const char* findLineBreakOrDropped(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lineFeed), _mm_cmpeq_epi8(v, blank)),
                                _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, zero)));
    int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\n' && *p != ' ' && *p != '\t' && *p != '\0') ++p;
  return p;
}

#endif  // RELJOIN_INPUT_LINE_SCAN_H_
