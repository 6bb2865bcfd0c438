#ifndef RELJOIN_MODEL_ERTEK_H_
#define RELJOIN_MODEL_ERTEK_H_

#include <cstdint>
#include <cstring>
#include <string_view>

// A tuple text holds one tuple's values in attribute order, joined by ",".
// Values never contain ","; there is no quoting.
using TupleText = std::string_view;

// The first "," in [p, end), or end. Fields are short, so this looks at
// eight bytes at a time in line rather than calling a library search.
inline const char* findComma(const char* p, const char* end) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  constexpr uint64_t kCommas = kOnes * ',';
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    w ^= kCommas;
    // The lowest flagged byte is the first zero byte of w on a
    // little-endian machine; flags above it may be false.
    uint64_t zero = (w - kOnes) & ~w & kHigh;
    if (zero != 0) return p + (__builtin_ctzll(zero) >> 3);
    p += 8;
  }
#endif
  while (p < end && *p != ',') ++p;
  return p;
}

// Field n of `text`, counted from 0. A negative n, or an n past the last
// field, gives the empty text, as does an empty field: callers treat a
// missing value and an empty one alike. The result views `text`'s bytes.
// This is the one field accessor of the program; the join calls it in its
// inner loops, so it stays in line.
inline std::string_view Ertek(TupleText text, int32_t n) {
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

// True when `a` and `b` hold the same bytes. Values are short: up to 16
// bytes compare in line, without a library call.
inline bool sameBytes(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  if (n >= 8) {
    uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&a1, a.data() + n - 8, 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&b1, b.data() + n - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  if (n >= 4) {
    uint32_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), 4);
    std::memcpy(&a1, a.data() + n - 4, 4);
    std::memcpy(&b0, b.data(), 4);
    std::memcpy(&b1, b.data() + n - 4, 4);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

#endif  // RELJOIN_MODEL_ERTEK_H_
