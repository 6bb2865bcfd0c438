// Byte offsets of the input to 1-based line numbers.

#include "input/line_positions.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(LinePositions, Table) {
  const std::string text = "ab\n\ncd\re\nf";
  // offset -> line, asked in order
  const std::vector<std::pair<size_t, size_t>> asked = {{0, 1}, {0, 1}, {2, 1},  {3, 2}, {4, 3},
                                                        {6, 3}, {9, 4}, {10, 4}, {99, 4}};
  LinePositions positions(text);
  for (const auto& [offset, line] : asked) {
    EXPECT_EQ(positions.lineOf(offset), line) << offset;
  }
}

TEST(LinePositions, EmptyText) {
  LinePositions positions("");
  EXPECT_EQ(positions.lineOf(0), 1u);
  EXPECT_EQ(positions.lineOf(5), 1u);
}

}  // namespace
