// The tuple-line scan: where a line stops being clean, and how many commas
// stand before that, over lines that end inside and across 16-byte blocks.

#include "input/line_scan.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using std::string_literals::operator""s;

struct ScanCase {
  std::string text;
  size_t stop;    // offset of the first byte that is not kept as it stands
  size_t commas;  // commas before it
};

TEST(ScanTupleLine, StopAndCommas) {
  const std::string sixteen = "0123456789,bcde,";  // 16 bytes, 2 commas
  const ScanCase cases[] = {
      {"", 0, 0},
      {"\n", 0, 0},
      {"1,2,3\n4,5", 5, 2},
      {"1,2,3", 5, 2},
      {",,,, ,", 4, 4},
      {"a\tb", 1, 0},
      {"a\0,b"s, 1, 0},
      {sixteen + "\n", 16, 2},
      {sixteen + ",x\n,,", 18, 3},
      {sixteen + sixteen + sixteen, 48, 6},
      {sixteen + sixteen + "ab, c", 35, 5},
      {",,,,,,,,,,,,,,,\n,,", 15, 15},
      {",,,,,,,,,,,,,,,,\n", 16, 16},
      {std::string(1000, ',') + "\n", 1000, 1000},
      {std::string(5000, ',') + "x", 5001, 5000},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const TupleLineScan scan = scanTupleLine(c.text.data(), c.text.data() + c.text.size());
    EXPECT_EQ(static_cast<size_t>(scan.stop - c.text.data()), c.stop);
    EXPECT_EQ(scan.commas, c.commas);
  }
}

TEST(ScanTupleLine, EveryLengthAndStopPosition) {
  // Each length up to three blocks, with the line end at each place, against
  // a byte-by-byte count.
  for (size_t length = 0; length <= 48; ++length) {
    for (size_t end = 0; end <= length; ++end) {
      std::string text;
      for (size_t i = 0; i < length; ++i) text.push_back(i % 3 == 1 ? ',' : 'x');
      if (end < length) text[end] = '\n';
      size_t commas = 0;
      for (size_t i = 0; i < end; ++i) commas += text[i] == ',';
      const TupleLineScan scan = scanTupleLine(text.data(), text.data() + text.size());
      EXPECT_EQ(static_cast<size_t>(scan.stop - text.data()), end) << length << " " << end;
      EXPECT_EQ(scan.commas, commas) << length << " " << end;
    }
  }
}

}  // namespace
