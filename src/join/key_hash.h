#ifndef RELJOIN_JOIN_KEY_HASH_H_
#define RELJOIN_JOIN_KEY_HASH_H_

#include <cstdint>
#include <cstring>
#include <string_view>

// A fast, well-mixed 32-bit hash of a byte string. It reads no byte outside
// the string (a text may end where its mapped file does), and its last
// word is made in registers: overlapping loads where the string is long
// enough, three single bytes where it is shorter than four.
inline uint32_t hashBytes(std::string_view s) {
  const size_t n = s.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xff51afd7ed558ccdull);
  const char* p = s.data();
  uint64_t last = 0;
  if (n > 8) {
    const char* end = p + n;
    for (; end - p > 8; p += 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
      h ^= h >> 31;
    }
    std::memcpy(&last, end - 8, 8);
  } else if (n >= 4) {
    uint32_t low;
    uint32_t high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    last = low | static_cast<uint64_t>(high) << 32;
  } else if (n > 0) {
    last = static_cast<uint64_t>(static_cast<unsigned char>(p[0])) |
           static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
           static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
  }
  h = (h ^ last) * 0x94d049bb133111ebull;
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
