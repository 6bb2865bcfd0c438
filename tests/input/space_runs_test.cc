// Where runs of spaces end, forward and back, over every length across the
// eight-byte steps and with every byte after them.

#include "input/space_runs.h"

#include <string>

#include <gtest/gtest.h>

#include "input/char_classes.h"

namespace {

using std::string_literals::operator""s;

// The spaces, and bytes that differ from one of them in a single bit, as the
// test of eight bytes at once could take them for spaces.
const std::string kSpaces = " \t\n\0"s;
const std::string kNearSpaces = "\xA0\x89\x8A\x80\x21\x08\x0B\x01\x30\x60\xFF("s;

TEST(SpaceRuns, EveryLengthAndEveryByteAfter) {
  for (size_t length = 0; length <= 40; ++length) {
    for (char space : kSpaces) {
      for (char after : kNearSpaces) {
        // The run in a text of spaces of every kind, ended by `after`.
        std::string run;
        for (size_t i = 0; i < length; ++i) run += i % 5 == 4 ? kSpaces[i % 4] : space;
        const std::string text = "x" + run + std::string(1, after) + "  ";
        SCOPED_TRACE(testing::PrintToString(text));
        const char* begin = text.data();
        EXPECT_EQ(endOfSpaces(begin + 1, begin + text.size()) - begin,
                  static_cast<std::ptrdiff_t>(1 + length));
        const std::string back = "  " + std::string(1, after) + run;
        const char* b = back.data();
        EXPECT_EQ(startOfSpaces(b + 1, b + back.size()) - b, 3);
        EXPECT_EQ(startOfSpaces(b + 3, b + back.size()) - b, 3);
      }
    }
  }
}

TEST(SpaceRuns, StopAtTheBoundsGiven) {
  const std::string text(20, ' ');
  const char* p = text.data();
  EXPECT_EQ(endOfSpaces(p, p), p);
  EXPECT_EQ(endOfSpaces(p + 3, p + 13), p + 13);
  EXPECT_EQ(startOfSpaces(p + 5, p + 17), p + 5);
  EXPECT_EQ(startOfSpaces(p, p), p);
}

TEST(SpaceRuns, AgreeWithIsSpaceForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    for (size_t at = 0; at < 16; ++at) {
      std::string text(16, '\t');
      text[at] = static_cast<char>(b);
      const bool space = chars::isSpace(static_cast<char>(b));
      const char* p = text.data();
      EXPECT_EQ(endOfSpaces(p, p + 16) - p, static_cast<std::ptrdiff_t>(space ? 16 : at)) << b;
      EXPECT_EQ(startOfSpaces(p, p + 16) - p, static_cast<std::ptrdiff_t>(space ? 0 : at + 1)) << b;
    }
  }
}

}  // namespace
