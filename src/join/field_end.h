#ifndef RELJOIN_JOIN_FIELD_END_H_
#define RELJOIN_JOIN_FIELD_END_H_

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/input_change.h"

// Where a field ends in a text known only by its start: at the first ","
// or line feed. One search for both stops where a text's end and then its
// comma would take two.

// The first "," or line feed in [p, end), or end.
inline const char* findFieldEnd(const char* p, const char* end) {
#ifdef __SSE2__
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, lineFeed)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != ',' && *p != '\n') ++p;
  return p;
}

// How far a search from `p` may go within [p, end) before the input's
// next checkpoint (platform/input_change.h): a field that reaches it is
// left to the searches that make one.
inline const char* fieldSearchEnd(const char* p, const char* end) {
  return end - p > static_cast<ptrdiff_t>(kInputCheckpointBytes) ? p + kInputCheckpointBytes : end;
}

#endif  // RELJOIN_JOIN_FIELD_END_H_
