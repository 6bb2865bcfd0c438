#ifndef RELJOIN_MODEL_LINE_FEED_H_
#define RELJOIN_MODEL_LINE_FEED_H_

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/input_change.h"

// The search that ends each tuple text and each line, for the join and the
// reader alike. The bytes may be a mapped input's, which another process
// can change between two looks (platform/input_change.h): past the first
// kInputCheckpointBytes the search goes on out of line, with a checkpoint
// at each further step, and throws InputChangedError once the input is
// known to have changed.

// [p, end) holds no line feed before `from`: the rest of the search.
const char* findFarLineFeed(const char* from, const char* end);

// The first line feed in [p, end), or end. Tuple texts are short, so this
// stays in line rather than calling a library search per text.
inline const char* findLineFeed(const char* p, const char* end) {
  const char* near =
      end - p > static_cast<ptrdiff_t>(kInputCheckpointBytes) ? p + kInputCheckpointBytes : end;
#ifdef __SSE2__
  const __m128i lineFeed = _mm_set1_epi8('\n');
  while (near - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < near && *p != '\n') ++p;
  return p == near && near != end ? findFarLineFeed(near, end) : p;
}

#endif  // RELJOIN_MODEL_LINE_FEED_H_
