#include "join/line_split.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

size_t countLineFeeds(const char* p, size_t n) {
  size_t count = 0;
  const char* end = p + n;
#ifdef __SSE2__
  const __m128i lineFeed = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    count += static_cast<size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lineFeed)))));
    p += 16;
  }
#endif
  for (; p < end; ++p) count += *p == '\n';
  return count;
}

}  // namespace

Stretches::Stretches(const TupleRun& run, size_t bytes, WorkerPool& pool)
    : run_(run), bytes_(bytes), first_(stretchCount(run, bytes)) {
  std::vector<size_t> lines(first_.size());
  pool.run(first_.size(), [&](int, size_t c) {
    std::string_view texts = stretchLines(run_, bytes_, c);
    lines[c] = texts.data() == nullptr ? 0 : 1 + countLineFeeds(texts.data(), texts.size());
  });
  for (size_t c = 0; c < first_.size(); ++c) {
    first_[c] = total_;
    total_ += lines[c];
  }
}
