// Exact row counts and their text with thousands separators.

#include "model/row_count.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(WithCommas, Table) {
  const struct {
    uint64_t n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {10000000, "10,000,000"},
      {10000001, "10,000,001"},
      {491019408, "491,019,408"},
      {999999999, "999,999,999"},
      {1000000000, "1,000,000,000"},
      {1000000001, "1,000,000,001"},
      {UINT64_MAX, "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(withCommas(c.n), c.text);
    // A RowCount made from the number must give the same text as the plain function.
    EXPECT_EQ(RowCount(c.n).text(), c.text);
  }
}

// Starts from 1, which leaves a product unchanged, and multiplies the factors in from left to
// right.
RowCount productOf(std::initializer_list<uint64_t> factors) {
  RowCount rows(1);
  for (uint64_t f : factors) rows *= RowCount(f);
  return rows;
}

TEST(RowCount, ProductsAreExactPast64Bits) {
  const struct {
    RowCount rows;
    const char* text;
  } cases[] = {
      {productOf({336776, 1458}), "491,019,408"},
      {productOf({2000, 5001}), "10,002,000"},
      {productOf({3163, 3163}), "10,004,569"},
      {productOf({11, 909091}), "10,000,001"},
      {productOf({0, UINT64_MAX}), "0"},
      {productOf({uint64_t{1} << 32, uint64_t{1} << 32}), "18,446,744,073,709,551,616"},
      {productOf({UINT64_MAX, UINT64_MAX}), "340,282,366,920,938,463,426,481,119,284,349,108,225"},
      {productOf({1000000000, 1000000000, 1000000000}), "1,000,000,000,000,000,000,000,000,000"},
      {productOf({999999999, 999999999}), "999,999,998,000,000,001"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rows.text(), c.text);
}

TEST(RowCount, SumsCarry) {
  RowCount rows(UINT64_MAX);
  // The sum is 2 to the 64th, which would wrap to 0 in 64 bits.
  rows += RowCount(1);
  EXPECT_EQ(rows.text(), "18,446,744,073,709,551,616");
  RowCount nines(999999999);
  // The carry runs through all nine digits and adds a tenth.
  nines += RowCount(1);
  EXPECT_EQ(nines.text(), "1,000,000,000");
  RowCount zero;
  // A default count is zero and must still be known as zero after an addition.
  zero += RowCount();
  EXPECT_TRUE(zero.isZero());
}

TEST(RowCount, Compares) {
  EXPECT_EQ(RowCount(10000000).compare(RowCount(10000000)), 0);
  EXPECT_EQ(RowCount(10000001).compare(RowCount(10000000)), 1);
  EXPECT_EQ(RowCount(9999999).compare(RowCount(10000000)), -1);
  // The product is 2 to the 65th less 2. Its low 64 bits alone are one less than UINT64_MAX, so a
  // comparison that looked only at them would give -1.
  EXPECT_EQ(productOf({UINT64_MAX, 2}).compare(RowCount(UINT64_MAX)), 1);
  EXPECT_EQ(RowCount(0).compare(RowCount(1)), -1);
  // The longer number is the larger, although each digit of the other is a 9.
  EXPECT_EQ(RowCount(1000000000).compare(RowCount(999999999)), 1);
}

}  // namespace
