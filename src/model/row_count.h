#ifndef RELJOIN_MODEL_ROW_COUNT_H_
#define RELJOIN_MODEL_ROW_COUNT_H_

#include <cstdint>
#include <string>
#include <vector>

// A number of rows, exact however large: a product of a few relations
// passes 64 bits long before its rows could be made, and a warning about
// it still names the exact count.
class RowCount {
 public:
  RowCount(uint64_t n = 0);  // NOLINT(google-explicit-constructor): a count is a number

  RowCount& operator+=(const RowCount& other);
  RowCount& operator*=(const RowCount& other);

  bool isZero() const { return limbs_.empty(); }
  // -1, 0 or 1 as this is less than, equal to or more than `other`.
  int compare(const RowCount& other) const;

  // The decimal digits, grouped in threes by commas: "491,019,408".
  std::string text() const;

 private:
  static constexpr uint32_t kBase = 1000000000;
  // Base kBase digits, the least significant first, with no zero last.
  std::vector<uint32_t> limbs_;
};

// `n` in decimal, grouped in threes by commas: 1234567 as "1,234,567".
std::string withCommas(uint64_t n);

#endif  // RELJOIN_MODEL_ROW_COUNT_H_
