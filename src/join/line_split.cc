#include "join/line_split.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Counts in byte lanes rather than bits: the plain x86-64 target has no
// popcount instruction, and a library call per 16 bytes would cost more.
size_t countLineFeeds(const char* p, size_t n) {
  size_t count = 0;
  const char* end = p + n;
#ifdef __SSE2__
  const __m128i lineFeed = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    // Each byte lane counts the line feeds at its place in up to 255 loads,
    // so it never overflows; then the lanes are summed.
    const size_t loads = std::min<size_t>(255, static_cast<size_t>(end - p) / 16);
    const char* stop = p + loads * 16;
    __m128i lanes = _mm_setzero_si128();
    for (; p < stop; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lineFeed));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; p < end; ++p) count += *p == '\n';
  return count;
}

}  // namespace

Stretches::Stretches(const TupleRun& run, size_t bytes, WorkerPool& pool)
    : run_(run), bytes_(bytes), first_(stretchCount(run, bytes)) {
  std::vector<size_t> lines(first_.size());
  pool.forEach(first_.size(), [&](int, size_t c) {
    std::string_view texts = stretchLines(run_, bytes_, c);
    lines[c] = texts.data() == nullptr ? 0 : 1 + countLineFeeds(texts.data(), texts.size());
  });
  for (size_t c = 0; c < first_.size(); ++c) {
    first_[c] = total_;
    total_ += lines[c];
  }
}
