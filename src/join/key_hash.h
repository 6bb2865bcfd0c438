#ifndef RELJOIN_JOIN_KEY_HASH_H_
#define RELJOIN_JOIN_KEY_HASH_H_

#include <cstdint>
#include <cstring>
#include <string_view>

// A fast, well-mixed 32-bit hash of a byte string.
inline uint32_t hashBytes(std::string_view s) {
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
  return static_cast<uint32_t>(h >> 32);
}

// The hash of a key made of `n` values, in order.
inline uint32_t keyHash(const std::string_view* values, size_t n) {
  if (n == 1) return hashBytes(values[0]);
  uint64_t h = 0;
  for (size_t k = 0; k < n; ++k) h = (h ^ hashBytes(values[k])) * 0x9E3779B97F4A7C15ull + (h >> 17);
  return static_cast<uint32_t>(h >> 32);
}

#endif  // RELJOIN_JOIN_KEY_HASH_H_
