// A growing block keeps its bytes through every growth and shrink.

#include "platform/internal/memory_pages.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

// The pattern repeats every 23 bytes, which does not divide a page, so misplaced pages show: byte
// 0 is 'a' but byte 4096 is 'c', as 4096 % 23 is 2.
char byteAt(size_t i) { return static_cast<char>('a' + i % 23); }

TEST(GrowingPages, KeepsItsBytesAsItGrowsAndShrinks) {
  const size_t sizes[] = {1,     4096, 4097, (size_t{1} << 20) + 5, 3 << 20, 100, 9 << 20, 9 << 20,
                          65536, 0,    70000};
  GrowingPages block(size_t{9} << 20);
  size_t written = 0;  // bytes at the front that hold byteAt(i)
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(block.resize(size));
    EXPECT_EQ(block.size(), size);
    // Bytes cut off by a shrink need not come back. After the shrink to 100, the next growth
    // checks 100 bytes and refills the rest.
    if (written > size) written = size;
    for (size_t i = 0; i < written; ++i) {
      ASSERT_EQ(block.data()[i], byteAt(i)) << "byte " << i;
    }
    for (size_t i = written; i < size; ++i) block.data()[i] = byteAt(i);
    written = size;
  }
}

TEST(GrowingPages, RefusesMoreThanItsMost) {
  GrowingPages block(5000);
  ASSERT_TRUE(block.resize(4000));
  std::memset(block.data(), 'x', 4000);
  // A refused growth must leave the block usable, with size and bytes as before.
  EXPECT_FALSE(block.resize(5001));
  EXPECT_EQ(block.size(), 4000u);
  EXPECT_EQ(std::string(block.data(), 4000), std::string(4000, 'x'));
  EXPECT_TRUE(block.resize(5000));
}

}  // namespace
