/*
 * Moves a buffer's texts to a new block, letting go of the old one only after copying.
 */
#include "input/csv_buffer.h"

#include <algorithm>

void CsvBuffer::grow(size_t more) {
  const size_t capacity = std::max({size_ + more, 2 * size_, size_t{64}});
  auto block = std::make_shared<HugeArray<char>>(capacity);
  if (size_ > 0) std::memcpy(block->data(), data_, size_);
  data_ = block->data();
  capacity_ = capacity;
  own_ = std::move(block);
}
