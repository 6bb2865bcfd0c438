// The key hash: every byte of a key, and its length, count, so that keys
// that differ seldom share a slot; no byte beside the key does, or a key
// would hash one way in a row and another in a text. At every length about
// the sizes of the loads it makes.

#include "join/key_hash.h"

#include <string>

#include <gtest/gtest.h>

namespace {

constexpr size_t kLongest = 40;

std::string keyOf(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

TEST(HashBytes, EveryByteCounts) {
  for (size_t n = 1; n <= kLongest; ++n) {
    const std::string key = keyOf(n);
    const uint32_t h = hashBytes(key);
    for (size_t i = 0; i < n; ++i) {
      for (const char c : {'\0', 'Z', '\xff'}) {
        std::string other = key;
        other[i] = c;
        EXPECT_NE(hashBytes(other), h) << "length " << n << ", byte " << i << " made " << int(c);
      }
    }
  }
}

TEST(HashBytes, TheLengthCounts) {
  // Zero bytes read as the zeros that fill a short word.
  for (size_t n = 0; n < kLongest; ++n) {
    EXPECT_NE(hashBytes(std::string(n, '\0')), hashBytes(std::string(n + 1, '\0'))) << n;
  }
}

TEST(HashBytes, NoByteBesideTheKeyCounts) {
  // A key amid other bytes hashes as the key alone does, whatever stands
  // just before and after it (a text may end where its mapped file does).
  for (size_t n = 0; n <= kLongest; ++n) {
    const std::string key = keyOf(n);
    const uint32_t h = hashBytes(key);
    for (const char c : {'\0', ',', '\xff'}) {
      const std::string amid = std::string(16, c) + key + std::string(16, c);
      EXPECT_EQ(hashBytes(std::string_view(amid).substr(16, n)), h) << "length " << n;
    }
  }
}

}  // namespace
