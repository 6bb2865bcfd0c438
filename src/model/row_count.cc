/*
 * Does long arithmetic by hand on base 10^9 limbs, least significant first. Zero is the empty
 * vector, and each operation leaves the top limb nonzero. compare() needs that to rank by length,
 * and text() to print no leading zeros.
 */
#include "model/row_count.h"

#include <cstdio>
#include <utility>

RowCount::RowCount(uint64_t n) {
  for (; n > 0; n /= kBase) limbs_.push_back(static_cast<uint32_t>(n % kBase));
}

RowCount& RowCount::operator+=(const RowCount& other) {
  if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
  uint32_t carry = 0;
  for (size_t i = 0; i < limbs_.size(); ++i) {
    // Two limbs and a carry reach at most 1,999,999,999, which fits 32 bits.
    const uint32_t sum = limbs_[i] + (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
    carry = sum >= kBase ? 1 : 0;
    limbs_[i] = sum - carry * kBase;
  }
  if (carry != 0) limbs_.push_back(carry);
  return *this;
}

RowCount& RowCount::operator*=(const RowCount& other) {
  if (isZero() || other.isZero()) {
    limbs_.clear();
    return *this;
  }
  // A separate buffer keeps both factors intact, even when `other` is this object.
  std::vector<uint32_t> product(limbs_.size() + other.limbs_.size(), 0);
  for (size_t i = 0; i < limbs_.size(); ++i) {
    // Each partial sum stays below kBase * kBase, well within 64 bits.
    uint64_t carry = 0;
    for (size_t j = 0; j < other.limbs_.size(); ++j) {
      const uint64_t cur = product[i + j] + uint64_t{limbs_[i]} * other.limbs_[j] + carry;
      product[i + j] = static_cast<uint32_t>(cur % kBase);
      carry = cur / kBase;
    }
    // Earlier rounds wrote no further than the slot below, so this one is still zero.
    product[i + other.limbs_.size()] = static_cast<uint32_t>(carry);
  }
  while (!product.empty() && product.back() == 0) product.pop_back();
  limbs_ = std::move(product);
  return *this;
}

int RowCount::compare(const RowCount& other) const {
  if (limbs_.size() != other.limbs_.size()) return limbs_.size() < other.limbs_.size() ? -1 : 1;
  for (size_t i = limbs_.size(); i-- > 0;) {
    if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
  }
  return 0;
}

std::string RowCount::text() const {
  if (isZero()) return "0";
  std::string digits = std::to_string(limbs_.back());
  for (size_t i = limbs_.size() - 1; i-- > 0;) {
    char limb[16];
    // Lower limbs keep their leading zeros: limbs {5, 1} give "1000000005", grouped below as
    // "1,000,000,005".
    std::snprintf(limb, sizeof limb, "%09u", static_cast<unsigned>(limbs_[i]));
    digits += limb;
  }
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string withCommas(uint64_t n) { return RowCount(n).text(); }
