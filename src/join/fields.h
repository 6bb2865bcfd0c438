#ifndef RELJOIN_JOIN_FIELDS_H_
#define RELJOIN_JOIN_FIELDS_H_

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// The first "," in [p, end), or end. Fields are short, so this looks at
// eight bytes at a time in line rather than calling a library search.
inline const char* findComma(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  constexpr uint64_t kCommas = kOnes * ',';
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    w ^= kCommas;
    // The lowest flagged byte is the first zero byte of w, on a
    // little-endian machine; flags above it may be false.
    uint64_t zero = (w - kOnes) & ~w & kHigh;
    if (zero != 0) return p + (__builtin_ctzll(zero) >> 3);
    p += 8;
  }
#endif
  while (p < end && *p != ',') ++p;
  return p;
}

// Field n of `text`, exactly as Ertek gives it, for the join's inner loops.
inline std::string_view fieldOf(std::string_view text, int32_t n) {
  if (n < 0) return {};
  const char* p = text.data();
  const char* end = p + text.size();
  for (int32_t k = 0; k < n; ++k) {
    p = findComma(p, end);
    if (p == end) return {};
    ++p;
  }
  return std::string_view(p, static_cast<size_t>(findComma(p, end) - p));
}

// values[k] := field key[k] of `text`, for every k.
inline void keyFields(std::string_view text, const std::vector<int32_t>& key,
                      std::vector<std::string_view>& values) {
  for (size_t k = 0; k < key.size(); ++k) values[k] = fieldOf(text, key[k]);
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

// The hash of a key made of several values, in order.
inline uint64_t keyHash(const std::vector<std::string_view>& values) {
  if (values.size() == 1) return hashBytes(values[0]);
  uint64_t h = 0;
  for (std::string_view v : values) h = (h ^ hashBytes(v)) * 0x9E3779B97F4A7C15ull + (h >> 17);
  return h;
}

#endif  // RELJOIN_JOIN_FIELDS_H_
