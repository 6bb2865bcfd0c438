#ifndef RELJOIN_JOIN_FIELDS_H_
#define RELJOIN_JOIN_FIELDS_H_

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// Start offsets of every field of `text` (split at each ","), appended to
// `starts`. A text always has at least one field.
// Tuples are short, so a plain loop beats a library call per field.
inline void appendFieldStarts(std::string_view text, size_t base, std::vector<size_t>& starts) {
  starts.push_back(base);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',') starts.push_back(base + i + 1);
  }
}

// Field n of a text whose field starts are `starts`; as Ertek, a position
// past the last field gives the empty text.
inline std::string_view fieldAt(std::string_view text, const std::vector<size_t>& starts,
                                int32_t n) {
  if (n < 0 || static_cast<size_t>(n) >= starts.size()) return {};
  size_t b = starts[static_cast<size_t>(n)];
  size_t e = static_cast<size_t>(n) + 1 < starts.size() ? starts[static_cast<size_t>(n) + 1] - 1
                                                         : text.size();
  return text.substr(b, e - b);
}

// A fast, well-mixed hash of a byte string.
inline uint64_t hashBytes(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (s.size() * 0xff51afd7ed558ccdull);
  const char* p = s.data();
  size_t n = s.size();
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x94d049bb133111ebull;
  }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  return h ^ (h >> 32);
}

inline uint64_t hashCombine(uint64_t seed, uint64_t h) {
  return (seed ^ h) * 0x9E3779B97F4A7C15ull + (seed >> 17);
}

#endif  // RELJOIN_JOIN_FIELDS_H_
